#pragma once

#include "platform/dataset/ClientDataSet.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace quenza::dataset {

// What the update-error dialog shows: the kind of update the server refused, its message and the
// record's values, which the user may correct.
struct UpdateErrorRequest {
    UpdateKind kind = UpdateKind::Modify;
    QString message;
    QStringList fieldNames;
    QVariantList values;
    QList<ReconcileAction> actions; // offered, in this order
};

struct UpdateErrorAnswer {
    ReconcileAction action = ReconcileAction::Abort;
    QVariantList values; // the values as the user left them
};

// The reconcile actions offered for an update kind: every action for a modification; an insert
// cannot be merged or refreshed, a delete cannot be corrected or merged.
QList<ReconcileAction> reconcileActionsFor(UpdateKind kind);
QString reconcileActionName(ReconcileAction action);
QString updateKindName(UpdateKind kind);

// Asks the user what to do with a record the server refused. The Qt implementation shows the
// update-error dialog; tests install one that answers from a script.
class UpdateErrorPrompt {
public:
    virtual ~UpdateErrorPrompt() = default;
    virtual UpdateErrorAnswer ask(const UpdateErrorRequest &request) = 0;
};

// The process-wide prompt; the Qt dialog unless another one is installed.
UpdateErrorPrompt &updateErrorPrompt();

class ScopedUpdateErrorPrompt final {
public:
    explicit ScopedUpdateErrorPrompt(UpdateErrorPrompt &replacement);
    ~ScopedUpdateErrorPrompt();
    ScopedUpdateErrorPrompt(const ScopedUpdateErrorPrompt &) = delete;
    ScopedUpdateErrorPrompt &operator=(const ScopedUpdateErrorPrompt &) = delete;

private:
    UpdateErrorPrompt *m_previous;
};

} // namespace quenza::dataset
