// Drives libZVaZeduv.so through its exported entry points, loaded with dlopen as the host loads it.

#include "module/DVaZeduv.h"
#include "module/VEvUvada.h"
#include "module/ZVaZeduvApi.h"
#include "platform/Application.h"
#include "platform/Errors.h"
#include "support/TestEnvironment.h"
#include "transfer/UVaZeduv.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

// Failure messages show texts as text.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

#include <cstring>
#include <functional>
#include <vector>
#include <dlfcn.h>

namespace {

// The module's entry points, resolved by name.
struct Module {
    // Has to be set before resolve() is called, as the names are looked up through it. The
    // function pointers stay null until then.
    void *library = nullptr;
    decltype(&ZOpLoadDllW) loadW = nullptr;
    decltype(&ZOpLoadDll) load = nullptr;
    decltype(&ZOpUnLoadDll) unload = nullptr;
    decltype(&getServerGuidNet) guidNet = nullptr;
    decltype(&getServerNameNet) nameNet = nullptr;
    decltype(&getServerPublicT) publicToken = nullptr;
    decltype(&getServerGuidNetW) guidNetW = nullptr;
    decltype(&getServerNameNetW) nameNetW = nullptr;
    decltype(&getServerPublicTW) publicTokenW = nullptr;
    decltype(&CambiarAltura) changeHeight = nullptr;
    decltype(&CambiarTamano) changeSize = nullptr;
    decltype(&CambiarTamanoW) changeSizeW = nullptr;
    decltype(&SysAllocString) allocString = nullptr;
    decltype(&SysFreeString) freeString = nullptr;

    // The type of the field passed in decides the cast, so pointer and declaration cannot drift
    // apart. The ASSERT only leaves this function: after a missing name the caller goes on to the
    // next one, and each missing name gets reported.
    template <typename Function> void resolve(Function &function, const char *name) {
        function = reinterpret_cast<Function>(dlsym(library, name));
        ASSERT_NE(function, nullptr) << name;
    }
};

struct RecordedError {
    // Tells a text that could not be converted from other failures.
    bool conversion = false;
    QString message;
};

class EntryPointsTest : public testing::Test {
protected:
    // Runs once for each test suite, and the derived fixtures inherit it. Opening a library that
    // is already loaded returns the same handle, so the repeated calls end up with the same entry
    // points.
    static void SetUpTestSuite() {
        const QByteArray path = quenza::test::builtLibrary(QStringLiteral("libZVaZeduv.so")).toLocal8Bit();
        module.library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module.library, nullptr) << dlerror();
        module.resolve(module.loadW, "ZOpLoadDllW");
        module.resolve(module.load, "ZOpLoadDll");
        module.resolve(module.unload, "ZOpUnLoadDll");
        module.resolve(module.guidNet, "getServerGuidNet");
        module.resolve(module.nameNet, "getServerNameNet");
        module.resolve(module.publicToken, "getServerPublicT");
        module.resolve(module.guidNetW, "getServerGuidNetW");
        module.resolve(module.nameNetW, "getServerNameNetW");
        module.resolve(module.publicTokenW, "getServerPublicTW");
        module.resolve(module.changeHeight, "CambiarAltura");
        module.resolve(module.changeSize, "CambiarTamano");
        module.resolve(module.changeSizeW, "CambiarTamanoW");
        module.resolve(module.allocString, "SysAllocString");
        module.resolve(module.freeString, "SysFreeString");
    }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test calls through
        // pointers that were not resolved.
        ASSERT_NE(module.library, nullptr);
        host.show(); // a host shows its frame before it loads the module
        // The handler receives the exception as a pointer and has to rethrow it to learn its type.
        // ConversionError is caught in a clause of its own so that it can be marked as such.
        quenza::Application::instance().setErrorHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const quenza::ConversionError &e) {
                errors.push_back({true, e.message()});
            } catch (const std::exception &e) {
                errors.push_back({false, quenza::messageOf(e)});
            }
        });
    }

    void TearDown() override {
        // Unloads while the host window and the error list still exist, and while the handler can
        // still record what goes wrong. The handler is replaced afterwards because it holds a
        // pointer to this fixture, which is about to be destroyed.
        module.unload();
        quenza::Application::instance().setErrorHandler([](std::exception_ptr) {});
    }

    // The default filter is wrapped in double quotes on purpose: the session keeps it without
    // them, as the load test checks.
    ZVaZeduvHandle loadW(const char16_t *filter = u"\"AND COD_EMPR = 3\"") {
        return module.loadW(host.winId(), u"DCOM", u"login1", u"SRV01", u"USR7", u"login3", u"12DSS", filter,
                            u"7.2.1;12/03/2014 10:15:00");
    }

    static Module module;
    QWidget host;
    std::vector<RecordedError> errors;
};

// The static member needs this one definition; it holds the resolved pointers shared by the tests.
Module EntryPointsTest::module;

TEST_F(EntryPointsTest, LoadReturnsTheVisibleMainWindowInsideTheHostWindow) {
    const ZVaZeduvHandle handle = loadW();

    ASSERT_NE(handle, 0u);
    ASSERT_NE(FrmVaZeduv, nullptr);
    // The returned handle is a window id, so the widget is found again through Qt and compared
    // with the module's global pointer.
    EXPECT_EQ(QWidget::find(WId(handle)), FrmVaZeduv);
    EXPECT_EQ(FrmVaZeduv->objectName(), QStringLiteral("FrmVaZeduv"));
    EXPECT_TRUE(FrmVaZeduv->isVisible());
    EXPECT_EQ(FrmVaZeduv->parentWidget(), &host);
    ASSERT_NE(DtmVaZeduv, nullptr);
    EXPECT_EQ(DtmVaZeduv->objectName(), QStringLiteral("DtmVaZeduv"));
    EXPECT_EQ(quenza::Application::instance().ownerWindow(), &host);
    EXPECT_EQ(quenza::Application::instance().mainWindow(), FrmVaZeduv);

    const ContextoSesion &contexto = ContextoSesion::instancia();
    EXPECT_EQ(contexto.VentanaHost, host.winId());
    EXPECT_EQ(contexto.FiltroRegistros, QStringLiteral("AND COD_EMPR = 3"));
    // The last text is split at the semicolon: "7.2.1;12/03/2014 10:15:00" gives the version 7.2.1
    // and the date with its time. The plain load test passes no semicolon and gets an empty date.
    EXPECT_EQ(contexto.VersionCliente, QStringLiteral("7.2.1"));
    EXPECT_EQ(contexto.FechaCliente, QStringLiteral("12/03/2014 10:15:00"));
    EXPECT_EQ(contexto.CodigoPrograma, QStringLiteral("ZVaZeduv")); // set when the window showed
    EXPECT_TRUE(errors.empty());
}

TEST_F(EntryPointsTest, PlainLoadReadsBstrsAndNullTextsAsEmpty) {
    ZVaZeduvBstr connection = module.allocString(u"NET");
    ZVaZeduvBstr user = module.allocString(u"Núñez");
    ZVaZeduvBstr version = module.allocString(u"7.2.1");
    std::uint32_t byteCount = 0;
    // A BSTR keeps its length in bytes in the four bytes before its first character. "Núñez" has 5
    // UTF-16 units, so the count is 10. Copying with memcpy avoids reading those bytes through a
    // pointer of the wrong type.
    std::memcpy(&byteCount, reinterpret_cast<const char *>(user) - sizeof byteCount, sizeof byteCount);
    EXPECT_EQ(byteCount, 5u * sizeof(char16_t));

    const ZVaZeduvHandle handle =
        module.load(host.winId(), connection, nullptr, nullptr, user, nullptr, nullptr, nullptr, version);
    // The strings belong to the caller and are freed before the session is checked, so the
    // expected values below can only hold if the module has copied the texts.
    module.freeString(connection);
    module.freeString(user);
    module.freeString(version);

    ASSERT_NE(handle, 0u);
    EXPECT_EQ(QWidget::find(WId(handle)), FrmVaZeduv);
    const ContextoSesion &contexto = ContextoSesion::instancia();
    EXPECT_EQ(contexto.TipoConexion, QStringLiteral("NET"));
    EXPECT_EQ(contexto.CodigoUsuario, QStringLiteral("Núñez"));
    EXPECT_EQ(contexto.DatoLogin1, QString());
    EXPECT_EQ(contexto.FiltroRegistros, QString());
    EXPECT_EQ(contexto.VersionCliente, QStringLiteral("7.2.1"));
    EXPECT_EQ(contexto.FechaCliente, QString());
}

struct SizeCase {
    const char *name;
    // Receives the module as an argument, because the table is built before the library is opened
    // and the pointers would still be null at that time.
    std::function<void(const Module &)> call;
    // The limits expected after the call. A call that is refused, or that sets only one side, has
    // to leave the limits from the test's first resize in place.
    int maximumHeight;
    int maximumWidth;
    bool conversionError;
};

void PrintTo(const SizeCase &row, std::ostream *out) {
    *out << row.name;
}

class SizeCallsTest : public EntryPointsTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(SizeCallsTest, LimitTheMainWindow) {
    loadW();
    ASSERT_NE(FrmVaZeduv, nullptr);
    // Gives starting limits of 1000 - 18 = 982 and 1200 - 2 = 1198.
    module.changeSize(1000, 1200); // limits the tests can tell from what the case sets
    // The window's error display reports what reaches it once the window is shown.
    const qsizetype shownBefore = quenza::test::shownErrors().size();

    // Errors raised in this call appear in the window's own display, so the test counts the new
    // entries there and not those in the fixture's error list.
    GetParam().call(module);

    EXPECT_EQ(FrmVaZeduv->maximumHeight(), GetParam().maximumHeight);
    EXPECT_EQ(FrmVaZeduv->maximumWidth(), GetParam().maximumWidth);
    const QList<quenza::test::ShownError> shown = quenza::test::shownErrors().mid(shownBefore);
    ASSERT_EQ(shown.size(), GetParam().conversionError ? 1 : 0);
    if (GetParam().conversionError) {
        EXPECT_EQ(shown.front().kind, QStringLiteral("C")) << shown.front().message.toStdString();
    }
}

// Heights lose 18 and widths 2, so 600 by 800 gives 582 by 798. Results below zero stop at 0: -5 -
// 18 and 1 - 2 both end there. "6OO" is written with letters, and "0x20" shows that hexadecimal is
// refused. In the row with the bad width, the valid height of 600 is not applied either, so both
// texts have to be converted before a limit is changed. A null text counts as not a number.
INSTANTIATE_TEST_SUITE_P(
    Calls, SizeCallsTest,
    testing::Values(
        SizeCase{"HeightAndWidth", [](const Module &m) { m.changeSize(600, 800); }, 582, 798, false},
        SizeCase{"HeightOnly", [](const Module &m) { m.changeHeight(500); }, 482, 1198, false},
        SizeCase{"DecimalTexts", [](const Module &m) { m.changeSizeW(u"600", u"800"); }, 582, 798, false},
        SizeCase{"NegativeAndTinySizesStopAtZero", [](const Module &m) { m.changeSize(-5, 1); }, 0, 0, false},
        SizeCase{"HeightNotAnInteger", [](const Module &m) { m.changeSizeW(u"6OO", u"800"); }, 982, 1198, true},
        SizeCase{"WidthNotAnInteger", [](const Module &m) { m.changeSizeW(u"600", u"0x20"); }, 982, 1198, true},
        SizeCase{"EmptyText", [](const Module &m) { m.changeSizeW(nullptr, u"800"); }, 982, 1198, true}),
    [](const testing::TestParamInfo<SizeCase> &row) { return std::string(row.param.name); });

// Watches a window for the close event its close handling receives.
class CloseSpy : public QObject {
public:
    bool closed = false;

protected:
    // Only notes the close event and passes it on. Returning true here would swallow the event and
    // stop the window's own close handling.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Close)
            closed = true;
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(EntryPointsTest, UnloadClosesAndDestroysBothAndTheModuleLoadsAgain) {
    loadW();
    // The global pointers are reset by the unload, so separate QPointers are needed to see that
    // the objects themselves were destroyed.
    QPointer<TFrmVaZeduv> window = FrmVaZeduv;
    QPointer<TDtmVaZeduv> dataModule = DtmVaZeduv;
    CloseSpy spy;
    window->installEventFilter(&spy);

    module.unload();

    EXPECT_TRUE(spy.closed);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(dataModule.isNull());
    EXPECT_EQ(FrmVaZeduv, nullptr);
    EXPECT_EQ(DtmVaZeduv, nullptr);
    EXPECT_EQ(quenza::Application::instance().mainWindow(), nullptr);

    // Without a main window the size calls and the unload do nothing.
    module.changeSize(600, 800);
    // With a main window, texts like these raise a conversion error; without one they must not be
    // reported at all.
    module.changeSizeW(u"not", u"numbers");
    // A second unload has to be harmless, since TearDown also calls it after tests that have
    // already unloaded the module.
    module.unload();
    EXPECT_TRUE(errors.empty());

    const ZVaZeduvHandle again = loadW();
    ASSERT_NE(again, 0u);
    EXPECT_EQ(QWidget::find(WId(again)), FrmVaZeduv);
    module.changeSize(600, 800);
    EXPECT_EQ(FrmVaZeduv->maximumHeight(), 582);
}

TEST_F(EntryPointsTest, SecondLoadReplacesTheFirstMainWindow) {
    loadW();
    QPointer<TFrmVaZeduv> first = FrmVaZeduv;
    // Loads again without an unload in between. The first window has to be destroyed, not left
    // behind beside the new one in the host.
    const ZVaZeduvHandle second = loadW();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(QWidget::find(WId(second)), FrmVaZeduv);
}

struct IdentifierCase {
    const char *name;
    // Pointers to members of Module, not function pointers: the table is built before the library
    // is opened, so a row can only name the field to call, and the test reads its value later. One
    // field returns a BSTR, the other hands out a plain text pointer.
    decltype(Module::guidNet) Module::*bstr;
    decltype(Module::guidNetW) Module::*pointer;
    QString expected;
};

void PrintTo(const IdentifierCase &row, std::ostream *out) {
    *out << row.name;
}

class IdentifierQueriesTest : public EntryPointsTest, public testing::WithParamInterface<IdentifierCase> {};

TEST_P(IdentifierQueriesTest, NeedNoLoad) {
    ZVaZeduvBstr bstr = (module.*GetParam().bstr)();
    ASSERT_NE(bstr, nullptr);
    std::uint32_t byteCount = 0;
    std::memcpy(&byteCount, reinterpret_cast<const char *>(bstr) - sizeof byteCount, sizeof byteCount);
    // Takes the length from the BSTR's own byte count, halved to get UTF-16 units, so a wrong
    // count shows up as a text that is cut short or too long.
    EXPECT_EQ(QString::fromUtf16(bstr, byteCount / sizeof(char16_t)), GetParam().expected);
    // The BSTR belongs to the caller and goes back through the module's own SysFreeString. The
    // text fetched below stays with the module and must not be freed here.
    module.freeString(bstr);

    const char16_t *text = nullptr;
    (module.*GetParam().pointer)(&text);
    ASSERT_NE(text, nullptr);
    // A full load and unload, with null for each text, runs between fetching the pointer and
    // reading it, to show that the text does not depend on the life of the main window.
    module.loadW(host.winId(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    module.unload();
    EXPECT_EQ(QString::fromUtf16(text), GetParam().expected); // still valid, never freed
}

INSTANTIATE_TEST_SUITE_P(Identifiers, IdentifierQueriesTest,
                         testing::Values(IdentifierCase{"ClassId", &Module::guidNet, &Module::guidNetW,
                                                        QStringLiteral("{C661A159-E85F-4E5C-9BEA-E54EB3038E77}")},
                                         IdentifierCase{"ProgramId", &Module::nameNet, &Module::nameNetW,
                                                        QStringLiteral("ZVaZeduvBD.ZVaZeduv")},
                                         IdentifierCase{"PublicKeyToken", &Module::publicToken, &Module::publicTokenW,
                                                        QStringLiteral("9b3c81f60dd4a7c2")}),
                         [](const testing::TestParamInfo<IdentifierCase> &row) { return std::string(row.param.name); });

} // namespace
