#pragma once

#include "platform/StringList.h"
#include "platform/dataset/ClientDataSet.h"

#include <QString>

// The suite's remote dataset: a client dataset whose query text is held both as a list of lines
// (SQL) and as one text (CommandText), always equal; pending changes are applied right after every
// post and delete (AutoApply); a refused update goes to the interactive reconcile handler. It also
// carries settings the suite's forms store, most of them kept and never interpreted.
class SClientDataSet : public quenza::dataset::ClientDataSet {
    Q_OBJECT

public:
    explicit SClientDataSet(QObject *parent = nullptr);

    bool AutoApply = true;

    // The query text as lines. Changing the list in place (add, clear, edit a line) sets
    // CommandText after every single change, which also closes the dataset.
    quenza::StringList &SQL() { return m_sql; }
    const quenza::StringList &SQL() const { return m_sql; }
    // Replaces the whole list; nothing happens when its text equals the current one.
    void setSQL(const QStringList &lines);

    // Rebuilds the parameters, closes the dataset (even for the same text) and brings SQL in line.
    void setCommandText(const QString &text) override;

    // After loading from a stored form: a CommandText that differs from SQL wins.
    void loaded();

    void post() override;
    void deleteRecord() override;

    QString SMainTable;
    int Company() const { return 0; }
    void setCompany(int) {}
    QString Criteria() const { return {}; }
    void setCriteria(const QString &) {}
    QString SortCriteria() const { return {}; }
    void setSortCriteria(const QString &) {}
    bool SAuditFields = false;
    bool DebugMode = false;
    bool UseWCF = false;
    QString CriteriaCR;
    QString SUser;

    // The two reconcile handlers the suite's forms choose between by name.
    // Asks the user through the update-error dialog; unless the answer is Cancel, the dataset is
    // left in edit state on its current record.
    static void TirelReconcileError(quenza::dataset::ClientDataSet &dataSet, quenza::dataset::UpdateErrorInfo &error,
                                    quenza::dataset::UpdateKind kind, quenza::dataset::ReconcileAction &action);
    // Fails the apply with a database error carrying the server's message.
    static void QuenzaReconcileError(quenza::dataset::ClientDataSet &dataSet, quenza::dataset::UpdateErrorInfo &error,
                                     quenza::dataset::UpdateKind kind, quenza::dataset::ReconcileAction &action);

private:
    void autoApply();
    void sqlChanged();

    quenza::StringList m_sql;
    bool m_replacingSql = false;
};
