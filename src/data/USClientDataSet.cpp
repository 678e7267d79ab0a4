/*
 * Keeps the two forms of a query, the line list and the command text, equal, and applies local
 * changes after each post or delete while AutoApply is on. A change in the list reaches the
 * command text through the list's change callback, and a change of the command text is copied back
 * into the list; comparing the two texts first ends the circle. Refused updates go to the
 * reconcile handler set in the constructor.
 */
#include "data/USClientDataSet.h"

#include "platform/Errors.h"
#include "platform/dataset/UpdateErrorPrompt.h"

using namespace quenza;
using namespace quenza::dataset;

SClientDataSet::SClientDataSet(QObject *parent)
    : ClientDataSet(parent) {
    setReconcileHandler(&SClientDataSet::TirelReconcileError);
    m_sql.setOnChange([this] { sqlChanged(); });
}

void SClientDataSet::sqlChanged() {
    if (!m_replacingSql)
        setCommandText(m_sql.text());
}

void SClientDataSet::setCommandText(const QString &text) {
    ClientDataSet::setCommandText(text);
    close();
    if (m_sql.text() != text)
        m_sql.setText(text);
}

void SClientDataSet::setSQL(const QStringList &lines) {
    const QString newText = joinLineText(lines);
    if (newText == m_sql.text())
        return;
    close();
    // While the flag is set, sqlChanged does nothing, so the command text is set once from the
    // finished list and not from a half-filled one.
    m_replacingSql = true;
    m_sql.assign(lines);
    m_replacingSql = false;
    if (commandText() != newText)
        setCommandText(newText);
}

void SClientDataSet::loaded() {
    if (!commandText().isEmpty() && commandText() != m_sql.text())
        m_sql.setText(commandText());
}

void SClientDataSet::post() {
    ClientDataSet::post();
    autoApply();
}

void SClientDataSet::deleteRecord() {
    ClientDataSet::deleteRecord();
    autoApply();
}

void SClientDataSet::autoApply() {
    if (!AutoApply || changeCount() == 0)
        return;
    try {
        applyUpdates(-1);
    } catch (const Error &error) {
        // The object name goes in front: a failure "locked" in a dataset named "Orders" reads
        // "Orders: locked".
        throw DatabaseError(objectName() + QStringLiteral(": ") + error.message());
    }
}

void SClientDataSet::TirelReconcileError(ClientDataSet &dataSet, UpdateErrorInfo &error, UpdateKind kind,
                                         ReconcileAction &action) {
    UpdateErrorRequest request;
    request.kind = kind;
    request.message = error.message;
    for (int i = 0; i < dataSet.fieldCount(); ++i)
        if (dataSet.field(i).kind() == FieldKind::Data)
            request.fieldNames.append(dataSet.field(i).fieldName());
    request.values = error.newValues;
    request.actions = reconcileActionsFor(kind);
    const UpdateErrorAnswer answer = updateErrorPrompt().ask(request);
    action = answer.action;
    // Only Correct carries the user's values back; for other answers error.newValues stays as it
    // came.
    if (action == ReconcileAction::Correct)
        error.newValues = answer.values;
    if (action != ReconcileAction::Cancel && dataSet.recordCount() > 0)
        dataSet.edit();
}

void SClientDataSet::QuenzaReconcileError(ClientDataSet &, UpdateErrorInfo &error, UpdateKind, ReconcileAction &) {
    throw DatabaseError(error.message);
}
