#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/dataset/ClientDataSet.h"

#include <QSqlDatabase>
#include <QStringList>

namespace quenza::test {

// An application server for control tests: every fetch runs its command text, with its
// parameters bound by name, against a private in-memory SQLite database, so the SQL the controls
// build is executed for real. A statement SQLite refuses raises DatabaseError with its message.
// Every command text is recorded.
class SqliteServer final : public automation::Dispatch, public dataset::RemoteServer {
public:
    SqliteServer();
    ~SqliteServer() override;

    // Runs a statement directly (tables and rows for the test).
    void exec(const QString &statement);

    QVariant invoke(const QString &method, QVariantList &arguments) override;
    automation::Dispatch &appServer() override { return *this; }

    QStringList commandTexts;

private:
    QString m_connection;
};

} // namespace quenza::test
