/*
 * Holds the pointer to the prompt in use and the tables that map update kinds and reconcile
 * actions to choices and labels. ScopedUpdateErrorPrompt swaps that pointer for its own lifetime,
 * and updateErrorPrompt() reads it afresh at each call.
 */
#include "platform/dataset/UpdateErrorPrompt.h"

#include "platform/dataset/UpdateErrorDialog.h"

namespace quenza::dataset {

namespace {

// Returns a reference to the pointer itself, so that the scoped class can assign through it. The
// Qt prompt is built on the first call, before the pointer that takes its address.
UpdateErrorPrompt *&current() {
    static QtUpdateErrorPrompt qtPrompt;
    static UpdateErrorPrompt *prompt = &qtPrompt;
    return prompt;
}

} // namespace

QList<ReconcileAction> reconcileActionsFor(UpdateKind kind) {
    switch (kind) {
    case UpdateKind::Insert:
        return {ReconcileAction::Skip, ReconcileAction::Abort, ReconcileAction::Correct, ReconcileAction::Cancel};
    case UpdateKind::Delete:
        return {ReconcileAction::Skip, ReconcileAction::Abort, ReconcileAction::Cancel, ReconcileAction::Refresh};
    case UpdateKind::Modify:
        break;
    }
    return {ReconcileAction::Skip,    ReconcileAction::Abort,  ReconcileAction::Merge,
            ReconcileAction::Correct, ReconcileAction::Cancel, ReconcileAction::Refresh};
}

// UpdateErrorDialog uses this text both as the button's label and as its object name, so a change
// here alters both.
QString reconcileActionName(ReconcileAction action) {
    switch (action) {
    case ReconcileAction::Skip:
        return QStringLiteral("Skip");
    case ReconcileAction::Abort:
        return QStringLiteral("Abort");
    case ReconcileAction::Merge:
        return QStringLiteral("Merge");
    case ReconcileAction::Correct:
        return QStringLiteral("Correct");
    case ReconcileAction::Cancel:
        return QStringLiteral("Cancel");
    case ReconcileAction::Refresh:
        return QStringLiteral("Refresh");
    }
    return {};
}

QString updateKindName(UpdateKind kind) {
    switch (kind) {
    case UpdateKind::Modify:
        return QStringLiteral("Modified");
    case UpdateKind::Insert:
        return QStringLiteral("Inserted");
    case UpdateKind::Delete:
        return QStringLiteral("Deleted");
    }
    return {};
}

UpdateErrorPrompt &updateErrorPrompt() {
    return *current();
}

// The old pointer is saved before the body overwrites it. The replacement is not owned and must
// outlive this object.
ScopedUpdateErrorPrompt::ScopedUpdateErrorPrompt(UpdateErrorPrompt &replacement)
    : m_previous(current()) {
    current() = &replacement;
}

// Nested scopes must end in reverse order: with A then B installed, B's end brings back A, and A's
// end brings back the first prompt.
ScopedUpdateErrorPrompt::~ScopedUpdateErrorPrompt() {
    current() = m_previous;
}

} // namespace quenza::dataset
