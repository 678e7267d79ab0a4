#pragma once

#include "platform/dataset/DataPacket.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenza::appserver {

class Database;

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
    QStringList indexed; // columns searched on their own, each with an index besides the key's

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

// Creates every missing table and index in one transaction, under the schema lock, so that servers
// opening the same database at once never make the same table twice; raises DatabaseError with the
// driver's message.
void createSchema(Database &database);
// Whether the database holds the server's tables.
bool hasSchema(Database &database);
// Creates the server's internal tables and indexes a database made by an earlier version lacks,
// when it holds the suite's tables (clients reach none of them, so they need no grants); raises
// DatabaseError. Takes no lock when nothing is missing.
void createMissingInternalTables(Database &database);

// The statements that make what the database lacks of the schema, each table before its indexes.
// Secret columns are stored wider than their field size because they hold the encrypted form.
QStringList missingSchemaStatements(Database &database);
// PostgreSQL: waits for, and holds until the transaction ends, the lock under which servers change
// the schema. SQLite needs none: a transaction that writes holds the whole database.
void lockSchema(Database &database);

} // namespace quenza::appserver
