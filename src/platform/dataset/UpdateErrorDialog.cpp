/*
 * Turns a refused update into a form and turns what the user leaves in it back into an answer. The
 * constructor fills the widgets from the request and keeps a copy of it, which answer() later uses
 * as the baseline for telling edited cells from untouched ones. QtUpdateErrorPrompt::ask() runs
 * the whole cycle: build, exec(), then answer(), which depends on the result code that exec()
 * leaves behind.
 */
#include "platform/dataset/UpdateErrorDialog.h"

#include "platform/Application.h"
#include "platform/Variant.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quenza::dataset {

UpdateErrorDialog::UpdateErrorDialog(const UpdateErrorRequest &request, QWidget *parent)
    : QDialog(parent)
    , m_request(request) {
    setObjectName(QStringLiteral("UpdateErrorDialog"));
    setWindowTitle(QStringLiteral("Update Error"));
    auto *layout = new QVBoxLayout(this);

    auto *kind = new QLabel(QStringLiteral("Update Type: %1").arg(updateKindName(request.kind)), this);
    kind->setObjectName(QStringLiteral("UpdateType"));
    layout->addWidget(kind);
    auto *message = new QLabel(request.message, this);
    message->setObjectName(QStringLiteral("ErrorMessage"));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(message);

    m_values = new QTableWidget(int(request.fieldNames.size()), 2, this);
    m_values->setObjectName(QStringLiteral("FieldValues"));
    m_values->setHorizontalHeaderLabels({QStringLiteral("Field Name"), QStringLiteral("Value")});
    m_values->horizontalHeader()->setStretchLastSection(true);
    m_values->verticalHeader()->hide();
    for (int row = 0; row < request.fieldNames.size(); ++row) {
        auto *name = new QTableWidgetItem(request.fieldNames.at(row));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        m_values->setItem(row, 0, name);
        const QVariant value = request.values.value(row);
        // answer() repeats this conversion to find edits. The two must stay identical, or
        // untouched cells would count as changed.
        auto *item = new QTableWidgetItem(variant::isEmpty(value) ? QString() : variant::toText(value));
        // A delete is not offered Correct by reconcileActionsFor(), so its values are shown for
        // reading only.
        if (request.kind == UpdateKind::Delete)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        m_values->setItem(row, 1, item);
    }
    layout->addWidget(m_values, 1);

    auto *actionsBox = new QGroupBox(QStringLiteral("Reconcile Action"), this);
    auto *actionsLayout = new QHBoxLayout(actionsBox);
    m_actions = new QButtonGroup(this);
    for (const ReconcileAction action : request.actions) {
        auto *choice = new QRadioButton(reconcileActionName(action), actionsBox);
        choice->setObjectName(reconcileActionName(action));
        // The enum's number serves as the button id, which answer() casts back to a
        // ReconcileAction.
        m_actions->addButton(choice, int(action));
        actionsLayout->addWidget(choice);
    }
    // With one button checked from the start, the exclusive group keeps exactly one checked, so OK
    // finds a choice. For lists from reconcileActionsFor() that is Skip.
    if (!m_actions->buttons().isEmpty())
        m_actions->buttons().constFirst()->setChecked(true);
    layout->addWidget(actionsBox);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 420);
}

UpdateErrorAnswer UpdateErrorDialog::answer() const {
    UpdateErrorAnswer answer;
    answer.values = m_request.values;
    // This also covers a dialog that was never run, since result() starts out as Rejected. The
    // values go back unedited.
    if (result() != QDialog::Accepted)
        return answer; // Abort
    answer.action = ReconcileAction(m_actions->checkedId());
    for (int row = 0; row < m_values->rowCount(); ++row) {
        const QString text = m_values->item(row, 1)->text();
        const QVariant before = m_request.values.value(row);
        const QString beforeText = variant::isEmpty(before) ? QString() : variant::toText(before);
        // Only edited cells are replaced, so untouched values keep their original type. A number
        // shown as 12 stays a number if left alone, but becomes the string "13" when edited to
        // that; a cleared cell becomes null.
        if (text != beforeText)
            answer.values[row] = text.isEmpty() ? variant::null() : QVariant(text);
    }
    return answer;
}

UpdateErrorAnswer QtUpdateErrorPrompt::ask(const UpdateErrorRequest &request) {
    UpdateErrorDialog dialog(request, Application::instance().ownerWindow());
    // Blocks in a nested event loop until the user closes the dialog.
    dialog.exec();
    return dialog.answer();
}

} // namespace quenza::dataset
