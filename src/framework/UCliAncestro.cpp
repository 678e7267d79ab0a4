/*
 * Gives client forms their shared helpers: an owning component list, remote calls, variant-array
 * access and widget handling. A remote call passes from ExecRemoteFunction through the
 * SDCOMConnection overload to the RemoteServer overload, which packs the input, invokes the server
 * and splits its answer into status, message and data. The helpers keep no state between calls;
 * their results go to the return value, the output arguments or the widgets passed in.
 */
#include "framework/UCliAncestro.h"

#include "data/USDCOMConnection.h"
#include "framework/UDlgDependInfo.h"
#include "platform/DialogOwner.h"
#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/automation/Dispatch.h"

#include <QFont>
#include <QLabel>
#include <QTabWidget>

#include <exception>

namespace {

// The name in single quotes, quotes inside doubled.
QString quoted(const QString &text) {
    QString inner = text;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

} // namespace

// ---- TZListComponents ----

TZListComponents::~TZListComponents() {
    // The list keeps its length until the loop ends, so the indexes stay valid while items are
    // being deleted.
    for (qsizetype index = m_items.size() - 1; index >= 0; --index) {
        // Deleting a QObject takes it out of its parent's children first; an item its parent has
        // destroyed already reads as null here.
        delete m_items.at(index).data();
        m_items[index] = nullptr;
    }
    m_items.clear();
}

int TZListComponents::Add() {
    return Add(new QObject());
}

// A null component takes up a slot too, so the returned index is always the old count.
int TZListComponents::Add(QObject *component) {
    m_items.append(component);
    return int(m_items.size() - 1);
}

QObject *TZListComponents::ItemByName(const QString &aName) const {
    const QString wanted = aName.trimmed().toUpper();
    // Items without a name, such as those made by Add(), match an empty or blank aName.
    for (const QPointer<QObject> &item : m_items)
        if (item && item->objectName().trimmed().toUpper() == wanted)
            return item;
    return nullptr;
}

bool TZListComponents::ItemIs(const QString &aName, const QMetaObject &aClass) const {
    const QObject *item = ItemByName(aName);
    return item && item->metaObject()->inherits(&aClass);
}

bool TZListComponents::ItemIs(int aIndex, const QMetaObject &aClass) const {
    // The index must lie within 0..Count()-1, because QList::at does not turn a bad index into an
    // error the caller can handle.
    const QObject *item = m_items.at(aIndex);
    return item && item->metaObject()->inherits(&aClass);
}

// ---- TFrmCliAncestro ----

TFrmCliAncestro::TFrmCliAncestro(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("FrmCliAncestro"));
    setWindowTitle(QStringLiteral("FrmCliAncestro"));
    resize(527, 242);
    QFont tahoma(QStringLiteral("Tahoma"));
    // Sized in pixels, so the text does not grow with the screen's logical DPI.
    tahoma.setPixelSize(11);
    setFont(tahoma);
}

TFrmCliAncestro::~TFrmCliAncestro() = default;

int TFrmCliAncestro::ExecRemoteFunction(SDCOMConnection &DCOMConn, const QString &FunctionName, const QVariant &pDataIn,
                                        QVariant &pDataOut, QString &pStError) {
    pDataOut = QVariant();
    pStError.clear();
    return ExecRemoteFunctionTS(DCOMConn, FunctionName, pDataIn, pDataOut, pStError);
}

int TFrmCliAncestro::ExecRemoteFunctionTS(SDCOMConnection &DCOMConn, const QString &FunctionName,
                                          const QVariant &pDataIn, QVariant &pDataOut, QString &pStError) {
    // The cast selects the RemoteServer overload; without it this function would call itself
    // without end.
    return ExecRemoteFunctionTS(static_cast<quenza::dataset::RemoteServer &>(DCOMConn), FunctionName, pDataIn, pDataOut,
                                pStError);
}

int TFrmCliAncestro::ExecRemoteFunctionTS(quenza::dataset::RemoteServer &DCOMConn, const QString &FunctionName,
                                          const QVariant &pDataIn, QVariant &pDataOut, QString &pStError) {
    namespace variant = quenza::variant;
    // Both outputs are cleared before anything can fail, so values from an earlier call cannot
    // pass for this call's answer.
    pStError.clear();
    pDataOut = QVariant();
    try {
        QVariantList input{FunctionName};
        // Input that is not an array is left out: "F" with [1, 2] sends ["F", 1, 2], while "F"
        // with a plain 5 sends just ["F"].
        if (variant::isArray(pDataIn))
            input.append(pDataIn.toList());
        // The input list is wrapped in a QVariant so that it travels as one argument. The empty
        // second argument is the slot from which the server's output is read after the call.
        QVariantList arguments{QVariant(input), QVariant()};
        const QVariant status = DCOMConn.appServer().invoke(QStringLiteral("Generic"), arguments);

        // Once the call has returned, the data is at least an empty array; if invoke throws,
        // pDataOut stays an invalid QVariant.
        pDataOut = QVariantList();
        const QVariant &output = arguments.at(1);
        if (variant::isArray(output) && !output.toList().isEmpty()) {
            // An output of ["msg", 7, 8] gives the message "msg" and the data [7, 8]; ["msg"]
            // alone leaves the data empty.
            const QVariantList elements = output.toList();
            pStError = variant::toText(elements.first());
            if (elements.size() > 1)
                pDataOut = QVariantList(elements.begin() + 1, elements.end());
        }
        // Read last, so that a status that is no number still leaves the server's message.
        return int(variant::toInteger(status));
    } catch (const std::exception &error) {
        // Text is present here only if the error came after the output was read, for example from
        // converting the status; the server's message is then kept. The result 1 can also be a
        // status the server returned, so callers should read pStError as well.
        if (pStError.trimmed().isEmpty())
            pStError = QStringLiteral("Error al llamar la función remota ") + quoted(FunctionName) +
                       QStringLiteral("\r\nError: ") + quenza::messageOf(error);
        return 1;
    }
}

QVariant TFrmCliAncestro::ValOfVarArray(const QVariant &Value, int ValIndex, const QVariant &DefaultValue) {
    namespace variant = quenza::variant;
    QVariant result = variant::isEmpty(DefaultValue) ? variant::null() : DefaultValue;
    if (!variant::isArray(Value))
        return result;
    // Tested only for a real array: when Value is not an array, a negative index has already
    // returned the default.
    if (ValIndex < 0)
        throw quenza::Error(QStringLiteral("Variant array index %1 out of bounds").arg(ValIndex));
    const QVariantList elements = Value.toList();
    // With [10, Null], index 0 gives 10, while index 1 (Null) and index 2 (past the end) both give
    // the default.
    if (ValIndex < elements.size() && !variant::isEmpty(elements.at(ValIndex)))
        result = elements.at(ValIndex);
    return result;
}

QVariant TFrmCliAncestro::ValOfVarArray(const QVariant &Value, int ValIndex) {
    return ValOfVarArray(Value, ValIndex, quenza::variant::null());
}

void TFrmCliAncestro::CenterControl(QWidget *aControl, const QWidget *aParent, bool doVertical) {
    // Halving each width separately matters for odd sizes: a parent of 100 and a control of 51
    // give 50 - 25 = 25, where halving the difference would give 24. The result is negative when
    // the control is clearly wider than the parent. QWidget::move counts from the control's own
    // parent, so aParent should normally be that widget.
    const int left = aParent->width() / 2 - aControl->width() / 2;
    const int top = doVertical ? aParent->height() / 2 - aControl->height() / 2 : aControl->y();
    aControl->move(left, top);
}

void TFrmCliAncestro::PropagateEnable(QWidget *pControl, bool Value, const QColor &aClEnabled,
                                      const QColor &aClDisabled) {
    const QObjectList children = pControl->children();
    for (QObject *child : children) {
        auto *control = qobject_cast<QWidget *>(child);
        // Dialogs and other windows parented to this control are left alone, as are children that
        // are not widgets.
        if (!control || control->isWindow())
            continue;
        // Labels are the graphic controls here: they follow the enabling but never get a colour.
        if (qobject_cast<QLabel *>(control))
            control->setEnabled(Value);
        else
            PropagateEnable(control, Value, aClEnabled, aClDisabled);
    }
    // The children have had their own flags set by now. Enabling the parent alone would not be
    // enough, since Qt keeps a child disabled when it was disabled explicitly.
    pControl->setEnabled(Value);
    const QColor &colour = Value ? aClEnabled : aClDisabled;
    // The property may be declared by the class or added at run time. It is looked up first
    // because setProperty would otherwise create a dynamic "Color" on a control that has none.
    const bool hasColor = pControl->metaObject()->indexOfProperty("Color") >= 0 ||
                          pControl->dynamicPropertyNames().contains(QByteArrayLiteral("Color"));
    if (hasColor && colour.isValid())
        pControl->setProperty("Color", colour);
}

void TFrmCliAncestro::PropagateEnable(const QList<QWidget *> &pControls, bool Value, const QColor &aClEnabled,
                                      const QColor &aClDisabled) {
    for (QWidget *control : pControls)
        PropagateEnable(control, Value, aClEnabled, aClDisabled);
}

void TFrmCliAncestro::SetPageControlTab(QTabWidget *aPageControl, int aPageIndex, bool ActivePageTabVisible,
                                        bool HideTabs) {
    // Qt paints every widget double-buffered already, so the original's composited window style
    // has nothing to add here.
    int active = aPageControl->currentIndex();
    // An index out of range, such as -1, keeps the page that is current now. It has to be noted
    // before any tab is hidden, as hiding can change the current page.
    if (aPageIndex >= 0 && aPageIndex <= aPageControl->count() - 1)
        active = aPageIndex;
    // Hiding the current tab makes Qt move to another visible one; the page control keeps showing
    // the active page instead, as a wizard with hidden tabs does.
    if (HideTabs)
        for (int index = 0; index < aPageControl->count(); ++index)
            if (aPageControl->isTabVisible(index))
                aPageControl->setTabVisible(index, false);
    // Without pages the current index is -1 and there is nothing to activate.
    if (active >= 0) {
        // The page is activated after its tab's visibility is set, because hiding the current tab
        // would move the selection away again.
        aPageControl->setTabVisible(active, ActivePageTabVisible);
        aPageControl->setCurrentIndex(active);
    }
}

void TFrmCliAncestro::MnuParametrosDependInfoClick() {
    // exec blocks until the dialog closes, so a local object lives long enough.
    TDlgDependInfo dialog(quenza::dialogParent());
    dialog.exec();
}
