#pragma once

#include "platform/dataset/DataPacket.h"

#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace quenza::appserver {

// Who may read a secret column in the clear: the signed-on users of the row's company, or the
// user the row belongs to.
enum class SecretOwner { None, Company, User };

struct ColumnDef {
    dataset::FieldDef field; // name, type, size as the clients see them; key marks the primary key
    SecretOwner secret = SecretOwner::None;
};

// One table of the database: its columns in order. Internal tables hold the server's own state
// (credentials, tickets, sessions) and are never reachable through a client's command text.
// Admin-written tables (users and their company rights) are read by clients but written only by
// the admin commands.
struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    bool internal = false;
    bool adminWritten = false;

    const ColumnDef *column(const QString &name) const; // case-insensitive; nullptr when absent
    QStringList keyColumns() const;
    // Rows belong to a company (COD_EMPR): a session reads and writes only its companies' rows.
    bool companyScoped() const { return !internal && column(CompanyColumn); }

    static constexpr QLatin1StringView CompanyColumn{"COD_EMPR"};
};

// Every table the server knows, the suite's tables first.
const QList<TableDef> &schemaTables();
const TableDef *findTable(const QString &name); // case-insensitive

// The column that owns the secrets of a table (COD_EMPR or COD_USUA).
QString secretOwnerColumn(SecretOwner owner);

// The CREATE TABLE statements for a driver ("QSQLITE" or "QPSQL"). Secret columns are stored
// wider than their field size because they hold the encrypted form.
QStringList createTableStatements(const QString &driverName);

// Creates every missing table; raises DatabaseError with the driver's message.
void createSchema(QSqlDatabase &database);
// Whether the database holds the server's tables.
bool hasSchema(const QSqlDatabase &database);
// Creates the server's internal tables a database made by an earlier version lacks, when it holds
// the others (clients reach none of them, so they need no grants); raises DatabaseError.
void createMissingInternalTables(QSqlDatabase &database);

} // namespace quenza::appserver
