#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class QTabWidget;
class SDCOMConnection;

namespace quenza::dataset {
class RemoteServer;
}

// A list of components that owns what is put into it: destroying the list destroys every item
// still alive, from the last index down to the first. Slots may be null. An item that also has a
// Qt parent (a menu item of a form) leaves that parent when it is destroyed, and an item its
// parent destroyed first is simply skipped, so nothing is destroyed twice.
class TZListComponents final {
public:
    TZListComponents() = default;
    ~TZListComponents();
    TZListComponents(const TZListComponents &) = delete;
    TZListComponents &operator=(const TZListComponents &) = delete;

    // Creates a bare component with no owner, appends it and returns its index.
    int Add();
    // Appends a possibly null component; returns its index.
    int Add(QObject *component);

    int Count() const { return int(m_items.size()); }
    QObject *Items(int index) const { return m_items.at(index); }
    void setItems(int index, QObject *component) { m_items[index] = component; }

    // The first item whose name, trimmed and upper-cased, equals `aName` trimmed and upper-cased;
    // null when none matches.
    QObject *ItemByName(const QString &aName) const;
    // The item of that name exists and is an instance of `aClass` or of a class derived from it.
    bool ItemIs(const QString &aName, const QMetaObject &aClass) const;
    // The item at `aIndex` is not null and is an instance of `aClass` (or derived).
    bool ItemIs(int aIndex, const QMetaObject &aClass) const;

private:
    QList<QPointer<QObject>> m_items;
};

// The root of the client form hierarchy: a top-level form with no components of its own that
// gives every client form the suite's utility operations. All of them are static except
// ExecRemoteFunction; none touches form state.
class TFrmCliAncestro : public QWidget {
    Q_OBJECT

public:
    explicit TFrmCliAncestro(QWidget *parent = nullptr);
    ~TFrmCliAncestro() override;

    // The remote-function call: clears both outputs and forwards to ExecRemoteFunctionTS.
    int ExecRemoteFunction(SDCOMConnection &DCOMConn, const QString &FunctionName, const QVariant &pDataIn,
                           QVariant &pDataOut, QString &pStError);

    // Calls the server function `FunctionName` through the server's method Generic: the server
    // receives [FunctionName, pDataIn[0], ..., pDataIn[n-1]] and answers its status as the result,
    // its message as output element 0 and its data as elements 1..c, which reach pDataOut
    // re-indexed from 0 (an empty array when there is none). A failure never raises: the result is
    // 1 and pStError, unless the server already put a message there, tells what failed.
    static int ExecRemoteFunctionTS(SDCOMConnection &DCOMConn, const QString &FunctionName, const QVariant &pDataIn,
                                    QVariant &pDataOut, QString &pStError);
    // The same over any remote-server connection of the datasets.
    static int ExecRemoteFunctionTS(quenza::dataset::RemoteServer &DCOMConn, const QString &FunctionName,
                                    const QVariant &pDataIn, QVariant &pDataOut, QString &pStError);

    // Element `ValIndex` of the variant array `Value` when there is one that is neither Unassigned
    // nor Null; otherwise `DefaultValue`, or Null when the default is itself Unassigned or Null. An
    // index above the high bound gives the default; a negative index raises quenza::Error.
    static QVariant ValOfVarArray(const QVariant &Value, int ValIndex, const QVariant &DefaultValue);
    static QVariant ValOfVarArray(const QVariant &Value, int ValIndex);

    // Centres aControl horizontally (and vertically when doVertical) in aParent's size: each edge
    // is half the parent's extent minus half the control's, both halves truncated.
    static void CenterControl(QWidget *aControl, const QWidget *aParent, bool doVertical);

    // No colour: PropagateEnable then changes no colour.
    static QColor clNone() { return {}; }
    // Enables or disables pControl and, recursively, its child controls (labels are only enabled or
    // disabled). pControl itself gets aClEnabled or aClDisabled through its "Color" property when
    // it has one and the colour is not clNone().
    static void PropagateEnable(QWidget *pControl, bool Value, const QColor &aClEnabled, const QColor &aClDisabled);
    static void PropagateEnable(const QList<QWidget *> &pControls, bool Value, const QColor &aClEnabled,
                                const QColor &aClDisabled);

    // Tab handling of a page control: when HideTabs, every visible tab is hidden; a valid
    // aPageIndex becomes the active page; then the active page's tab visibility becomes
    // ActivePageTabVisible. Pages stay shown when their tabs are hidden.
    static void SetPageControlTab(QTabWidget *aPageControl, int aPageIndex, bool ActivePageTabVisible, bool HideTabs);

    // The linked-libraries handler: shows the dependency dialog modally, owned by this form.
    void MnuParametrosDependInfoClick();
};
