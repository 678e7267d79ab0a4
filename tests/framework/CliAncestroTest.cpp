/*
 * Checks the helpers of TFrmCliAncestro and the TZListComponents container. The remote-call tests
 * mostly go through call(), which passes a GenericServer to ExecRemoteFunctionTS and gathers the
 * status, the data and the error text into one RemoteCall. Table cases carry a name that is
 * printed when one fails. The widget tests build small trees, change them through a helper and
 * read their state back, so a QApplication must exist before they run. The last test opens a modal
 * dialog and inspects it from a timer, because the call under test blocks until that dialog
 * closes.
 */
#include "data/USDCOMConnection.h"
#include "framework/UCliAncestro.h"
#include "framework/UDlgDependInfo.h"
#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/automation/Dispatch.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using quenza::variant::null;
using quenza::variant::unassigned;

// A server object that answers Generic as the test tells it and keeps what it received.
class GenericServer final : public quenza::automation::Dispatch, public quenza::dataset::RemoteServer {
public:
    // Must be set before a call, because invoking an empty std::function throws. The arguments
    // come by reference so that a test can write the server's output into arguments[1].
    std::function<QVariant(QVariantList &arguments)> answer;
    // Holds the request list of the last call: the function name first, then the input elements.
    QVariantList received;

    // The request is stored before answer runs, so it can be read even when the answer throws.
    QVariant invoke(const QString &method, QVariantList &arguments) override {
        // A call to another method raises instead of being answered as if it were the expected
        // one.
        if (method != QLatin1String("Generic"))
            throw quenza::Error(QStringLiteral("Unknown method ") + method);
        received = arguments.at(0).toList();
        return answer(arguments);
    }
    // The object is both the connection and the server behind it, so calls made through
    // appServer() land in invoke().
    quenza::automation::Dispatch &appServer() override { return *this; }
};

struct RemoteCall {
    int result;
    QVariant dataOut;
    QString error;
};

// The outcome is value-initialised, so the data starts as an invalid QVariant and the error as an
// empty string; what a test sees there was written by the call.
RemoteCall call(GenericServer &server, const QString &function, const QVariant &dataIn) {
    RemoteCall outcome{};
    outcome.result = TFrmCliAncestro::ExecRemoteFunctionTS(server, function, dataIn, outcome.dataOut, outcome.error);
    return outcome;
}

// An input that is not an array adds nothing to the request, so even the scalar 5 sends just
// {"F"}. A null inside an array is an element like the others: {7, "x", null} sends four elements,
// the name included.
TEST(ExecRemoteFunction, SendsTheFunctionNameFollowedByTheInputElements) {
    GenericServer server;
    server.answer = [](QVariantList &) { return QVariant(0); };
    const struct {
        const char *name;
        QVariant dataIn;
        QVariantList expected;
    } cases[] = {
        {"unassigned input", unassigned(), {QStringLiteral("F")}},
        {"null input", null(), {QStringLiteral("F")}},
        {"scalar input", QVariant(5), {QStringLiteral("F")}},
        {"empty array", QVariantList{}, {QStringLiteral("F")}},
        {"array", QVariantList{7, QStringLiteral("x"), null()}, {QStringLiteral("F"), 7, QStringLiteral("x"), null()}},
    };
    for (const auto &testCase : cases) {
        call(server, QStringLiteral("F"), testCase.dataIn);
        EXPECT_EQ(server.received, testCase.expected) << testCase.name;
    }
}

// Element 0 of the server's output is the message and the rest is data: {"Listo", 10, "b"} gives
// the error text "Listo" and the data {10, "b"}, where 10 moves from index 1 to index 0. The
// status 3 comes back unchanged, with or without a message.
TEST(ExecRemoteFunction, HandsBackTheStatusMessageAndDataReindexedFromZero) {
    GenericServer server;
    const struct {
        const char *name;
        QVariant output;
        QString error;
        QVariantList data;
    } cases[] = {
        {"no output", unassigned(), QString(), {}},
        {"empty output", QVariantList{}, QString(), {}},
        {"message only", QVariantList{QStringLiteral("Listo")}, QStringLiteral("Listo"), {}},
        {"message and data", QVariantList{QStringLiteral("Listo"), 10, QStringLiteral("b")}, QStringLiteral("Listo"),
         QVariantList{10, QStringLiteral("b")}},
    };
    for (const auto &testCase : cases) {
        // Captures the case by reference, which holds because the server is called within the same
        // pass of the loop.
        server.answer = [&](QVariantList &arguments) {
            arguments[1] = testCase.output;
            return QVariant(3);
        };
        const RemoteCall outcome = call(server, QStringLiteral("F"), unassigned());
        EXPECT_EQ(outcome.result, 3) << testCase.name;
        EXPECT_EQ(outcome.error, testCase.error) << testCase.name;
        // Always an array, also when the server sent no data: never Unassigned.
        ASSERT_TRUE(quenza::variant::isArray(outcome.dataOut)) << testCase.name;
        // toList() also gives an empty list for a variant that is no array, so this comparison
        // needs the array check before it.
        EXPECT_EQ(outcome.dataOut.toList(), testCase.data) << testCase.name;
    }
}

// Status 1 marks the failure. The quote in the function name is doubled inside the quoted name, so
// Leer'Dato appears as 'Leer''Dato', and the exception's own message follows after a line break.
TEST(ExecRemoteFunction, AFailureReturnsOneWithTheComposedMessage) {
    GenericServer server;
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not convert to a function returning QVariant.
    server.answer = [](QVariantList &) -> QVariant { throw quenza::DatabaseError(QStringLiteral("sin conexión")); };
    const RemoteCall outcome = call(server, QStringLiteral("Leer'Dato"), QVariantList{1});
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.error, QStringLiteral("Error al llamar la función remota 'Leer''Dato'\r\nError: sin conexión"));
}

// The exception handling composes a text only when the server's message is blank, so a message
// that arrived before the failure still reaches the caller, with status 1.
TEST(ExecRemoteFunction, AFailureAfterTheServerMessageKeepsThatMessage) {
    GenericServer server;
    // The status cannot be read as a number, after the message arrived.
    server.answer = [](QVariantList &arguments) {
        arguments[1] = QVariantList{QStringLiteral("Periodo cerrado")};
        return QVariant(QStringLiteral("no es un número"));
    };
    const RemoteCall outcome = call(server, QStringLiteral("F"), unassigned());
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.error, QStringLiteral("Periodo cerrado"));

    // A blank message is replaced by the composed text.
    server.answer = [](QVariantList &arguments) {
        // Two spaces are not an empty string, yet they count as blank. Only the start of the
        // result is compared, since the wording of the conversion error follows it.
        arguments[1] = QVariantList{QStringLiteral("  ")};
        return QVariant(QStringLiteral("x"));
    };
    EXPECT_TRUE(call(server, QStringLiteral("F"), unassigned())
                    .error.startsWith(QStringLiteral("Error al llamar la función remota 'F'\r\nError: ")));
}

// This goes through the instance method that takes a connection, so opening the connection is part
// of the guarded work. After this failure the data is Unassigned, unlike the empty array that a
// successful call without data gives.
TEST(ExecRemoteFunction, AConnectionThatCannotOpenReturnsOneInsteadOfRaising) {
    SDCOMConnection connection;
    connection.setServerGUID(QStringLiteral("{00000000-1111-2222-3333-444444444444}"));
    TFrmCliAncestro form;
    // Both outputs start with leftover values to show that the call replaces them: 5 is cleared
    // and "anterior" gives way to the composed text.
    QVariant dataOut = 5;
    QString error = QStringLiteral("anterior");
    EXPECT_EQ(form.ExecRemoteFunction(connection, QStringLiteral("VersionServidor"), unassigned(), dataOut, error), 1);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error al llamar la función remota 'VersionServidor'\r\nError: ")))
        << error.toStdString();
    EXPECT_TRUE(quenza::variant::isUnassigned(dataOut));
}

// The array has indexes 0 to 3, so 4 is the first one above the high bound. A null or unassigned
// element, an index that is too high and a value that is no array all lead to the default, and an
// unassigned default comes back as null.
TEST(ValOfVarArray, ReadsAnElementOrFallsBackToTheDefault) {
    const QVariantList array{1, null(), unassigned(), QStringLiteral("c")};
    const struct {
        const char *name;
        QVariant value;
        int index;
        QVariant defaultValue;
        QVariant expected;
    } cases[] = {
        {"element", array, 0, 9, 1},
        {"last element", array, 3, 9, QStringLiteral("c")},
        {"null element takes the default", array, 1, 5, 5},
        {"unassigned element takes the default", array, 2, 5, 5},
        {"index above the high bound", array, 4, 5, 5},
        {"index above the high bound without default", array, 10, unassigned(), null()},
        {"null default gives null", array, 1, null(), null()},
        {"not an array", QVariant(3), 0, 8, 8},
        {"empty array", QVariantList{}, 0, unassigned(), null()},
    };
    for (const auto &testCase : cases) {
        const QVariant result = TFrmCliAncestro::ValOfVarArray(testCase.value, testCase.index, testCase.defaultValue);
        EXPECT_EQ(result, testCase.expected) << testCase.name;
        // Equality of variants compares their values, so the null state is checked separately.
        EXPECT_EQ(quenza::variant::isNull(result), quenza::variant::isNull(testCase.expected)) << testCase.name;
    }
    // Without the third argument, the unassigned element at index 2 gives null.
    EXPECT_TRUE(quenza::variant::isNull(TFrmCliAncestro::ValOfVarArray(array, 2)));
    // A negative index raises, whereas one above the high bound takes the default.
    EXPECT_THROW(TFrmCliAncestro::ValOfVarArray(array, -1), quenza::Error);
}

// The halves are whole numbers: a parent 101 wide and a control 21 wide give x = 50 - 10 = 40, and
// heights 51 and 11 give y = 25 - 5 = 20. The flag picks the axis, false for x and true for y, and
// the other coordinate stays as it was.
TEST(CenterControl, PlacesTheControlAtHalfTheParentMinusHalfItself) {
    QWidget parent;
    parent.resize(101, 51);
    QWidget control(&parent);
    control.setGeometry(3, 4, 21, 11);
    TFrmCliAncestro::CenterControl(&control, &parent, false);
    EXPECT_EQ(control.pos(), QPoint(50 - 10, 4));
    TFrmCliAncestro::CenterControl(&control, &parent, true);
    EXPECT_EQ(control.pos(), QPoint(40, 25 - 5));
    // A control wider than its parent goes to a negative edge.
    control.resize(201, 11);
    TFrmCliAncestro::CenterControl(&control, &parent, false);
    EXPECT_EQ(control.x(), 50 - 100);
}

// A container with a published colour, as the suite's panels have.
class ColouredPanel final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor Color READ color WRITE setColor)

public:
    using QWidget::QWidget;
    QColor color() const { return m_color; }
    // Only stores the value; the helper under test has to find it through the property Color, as
    // it knows nothing of this class.
    void setColor(const QColor &color) { m_color = color; }

private:
    // White differs from the colours that the tests pass, so finding one of those proves that it
    // was written.
    QColor m_color = Qt::white;
};

// The edit sits two levels below the root, which shows that the walk goes past direct children.
// The first colour is for enabled controls and the second for disabled ones; widgets without a
// Color property only change their enabled state.
TEST(PropagateEnable, EnablesTheWholeTreeAndColoursControlsThatPublishAColour) {
    ColouredPanel root;
    auto *inner = new ColouredPanel(&root);
    auto *edit = new QLineEdit(inner);
    auto *label = new QLabel(&root);
    auto *plain = new QWidget(&root);

    TFrmCliAncestro::PropagateEnable(&root, false, Qt::green, Qt::gray);
    // The casts give the braced list a single element type, without which the loop does not
    // compile.
    for (QWidget *widget : {static_cast<QWidget *>(&root), static_cast<QWidget *>(inner), static_cast<QWidget *>(edit),
                            static_cast<QWidget *>(label), plain})
        EXPECT_FALSE(widget->isEnabled()) << widget->metaObject()->className();
    EXPECT_EQ(root.color(), QColor(Qt::gray));
    EXPECT_EQ(inner->color(), QColor(Qt::gray));

    // A widget that was disabled by itself stays disabled when only its parent is enabled, so the
    // walk has to enable the children too.
    TFrmCliAncestro::PropagateEnable(&root, true, Qt::green, Qt::gray);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(label->isEnabled());
    EXPECT_EQ(inner->color(), QColor(Qt::green));

    // No colour leaves every colour as it was.
    TFrmCliAncestro::PropagateEnable(&root, false, TFrmCliAncestro::clNone(), TFrmCliAncestro::clNone());
    EXPECT_FALSE(root.isEnabled());
    EXPECT_EQ(root.color(), QColor(Qt::green));
}

// The second widget has no Color property and must still be disabled, without an error.
TEST(PropagateEnable, TheListFormAppliesToEachControl) {
    ColouredPanel first;
    QWidget second;
    TFrmCliAncestro::PropagateEnable({&first, &second}, false, Qt::green, Qt::red);
    EXPECT_FALSE(first.isEnabled());
    EXPECT_FALSE(second.isEnabled());
    EXPECT_EQ(first.color(), QColor(Qt::red));
}

// Starts each test with three visible tabs and the middle one active, so a move to either side and
// a lack of movement can both be told from the state at the start.
class SetPageControlTab : public ::testing::Test {
protected:
    void SetUp() override {
        // The tab widget takes ownership of each page, so nothing has to delete them.
        for (const char16_t *name : {u"Uno", u"Dos", u"Tres"})
            pages.addTab(new QWidget, QString::fromUtf16(name));
        pages.setCurrentIndex(1);
    }
    QList<bool> visibleTabs() const {
        QList<bool> visible;
        for (int index = 0; index < pages.count(); ++index)
            visible.append(pages.isTabVisible(index));
        return visible;
    }
    QTabWidget pages;
};

// The first flag is the visibility given to the chosen tab and the second hides the others. Hence
// index 2 with false and true leaves no tab visible but keeps page 2 current, and index 0 with
// true and true shows that tab alone.
TEST_F(SetPageControlTab, HidingTabsKeepsTheChosenPageActive) {
    TFrmCliAncestro::SetPageControlTab(&pages, 2, false, true);
    EXPECT_EQ(visibleTabs(), (QList<bool>{false, false, false}));
    EXPECT_EQ(pages.currentIndex(), 2);
    EXPECT_EQ(pages.currentWidget(), pages.widget(2));

    TFrmCliAncestro::SetPageControlTab(&pages, 0, true, true);
    EXPECT_EQ(visibleTabs(), (QList<bool>{true, false, false}));
    EXPECT_EQ(pages.currentIndex(), 0);
}

// Valid indexes are 0 to 2. With -1 the visibility goes to the active tab, so tab 1 is hidden yet
// stays current; with 3 the same tab is shown again.
TEST_F(SetPageControlTab, AnIndexOutOfRangeOnlyChangesTheActiveTab) {
    TFrmCliAncestro::SetPageControlTab(&pages, -1, false, false);
    EXPECT_EQ(visibleTabs(), (QList<bool>{true, false, true}));
    EXPECT_EQ(pages.currentIndex(), 1);

    TFrmCliAncestro::SetPageControlTab(&pages, 3, true, false);
    EXPECT_EQ(visibleTabs(), (QList<bool>{true, true, true}));
    EXPECT_EQ(pages.currentIndex(), 1);
}

// The list ends up with a null entry at index 0, the bare item at 1 and the action at 2. Lookups
// must step over the null entry, and an empty list or an unknown name gives nullptr.
TEST(TZListComponents, FindsItemsByTrimmedNameInAnyLetterCase) {
    TZListComponents list;
    EXPECT_EQ(list.ItemByName(QStringLiteral("X")), nullptr);
    list.Add(nullptr);
    // Without an argument, Add creates the object itself and returns its index.
    const int bare = list.Add();
    // The blanks show that the stored name is trimmed too, not just the name looked for.
    list.Items(bare)->setObjectName(QStringLiteral("  Bare "));
    auto *action = new QAction();
    action->setObjectName(QStringLiteral("MnuParametrosDependInfo"));
    list.Add(action);

    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(bare)->parent(), nullptr);
    EXPECT_EQ(list.ItemByName(QStringLiteral(" mnuparametrosdependinfo  ")), action);
    EXPECT_EQ(list.ItemByName(QStringLiteral("bare")), list.Items(bare));
    EXPECT_EQ(list.ItemByName(QStringLiteral("Other")), nullptr);

    // The class test accepts base classes, so the action also counts as a QObject, while the bare
    // item is no QAction. A missing name or a null entry gives false.
    EXPECT_TRUE(list.ItemIs(QStringLiteral("MNUPARAMETROSDEPENDINFO"), QAction::staticMetaObject));
    EXPECT_TRUE(list.ItemIs(QStringLiteral("MnuParametrosDependInfo"), QObject::staticMetaObject));
    EXPECT_FALSE(list.ItemIs(QStringLiteral("Bare"), QAction::staticMetaObject));
    EXPECT_FALSE(list.ItemIs(QStringLiteral("Other"), QObject::staticMetaObject));
    EXPECT_FALSE(list.ItemIs(0, QObject::staticMetaObject));
    EXPECT_TRUE(list.ItemIs(2, QAction::staticMetaObject));
}

// The inner scope ends while the form is still alive, so whatever is destroyed there was destroyed
// by the list. The QPointers turn null when their object dies, which makes this visible.
TEST(TZListComponents, DestroysItsItemsOnceAlsoWhenAFormOwnsThem) {
    QPointer<QObject> bare;
    QPointer<QAction> ownedByForm;
    QPointer<QAction> destroyedByForm;
    auto form = std::make_unique<QWidget>();
    {
        TZListComponents list;
        bare = list.Items(list.Add());
        ownedByForm = new QAction(form.get());
        list.Add(ownedByForm);
        list.Add(nullptr);
        destroyedByForm = new QAction(form.get());
        list.Add(destroyedByForm);
        // The list still holds an entry for this action; deleting it a second time at the end of
        // the scope would be undefined behaviour.
        delete destroyedByForm.data(); // the form's owner destroyed it first
    }
    EXPECT_TRUE(bare.isNull());
    EXPECT_TRUE(ownedByForm.isNull());
    EXPECT_TRUE(form->children().isEmpty());
}

TEST(TFrmCliAncestro, TheLinkedLibrariesHandlerShowsTheDependencyDialogOwnedByTheHostWindow) {
    // The form sits in the host's frame; the dialog belongs to the frame, never to the form.
    QWidget host;
    // The owner window is shared by the whole process and host lives on the stack, so it is reset
    // below before host goes away.
    quenza::Application::instance().setOwnerWindow(&host);
    TFrmCliAncestro form(&host);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("FrmCliAncestro"));
    EXPECT_EQ(form.size(), QSize(527, 242));
    form.show();
    QWidget *parent = nullptr;
    int rows = -1;
    // Queued before the click because the click blocks in the dialog's own event loop, where this
    // timer fires. Closing the dialog here is what lets the click return.
    QTimer::singleShot(0, [&] {
        // If the active modal window is of another class or absent, the lambda leaves parent null
        // and rows at -1, and the checks below fail.
        auto *dialog = qobject_cast<TDlgDependInfo *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        parent = dialog->parentWidget();
        rows = dialog->cdsMain->recordCount();
        dialog->reject();
    });
    form.MnuParametrosDependInfoClick();
    quenza::Application::instance().setOwnerWindow(nullptr);
    EXPECT_EQ(parent, &host);
    EXPECT_GE(rows, 3);                                           // at least Qt's three libraries
    EXPECT_TRUE(form.findChildren<TDlgDependInfo *>().isEmpty()); // destroyed after use
}

} // namespace

#include "CliAncestroTest.moc"
