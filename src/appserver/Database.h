#pragma once

#include "appserver/ServerConfig.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <unordered_map>

namespace quenza::appserver {

// One open connection to a profile's database, private to its owner (each server object is one
// session and owns one). Qt Sql connections belong to the thread that uses them, so a Database is
// used by one thread at a time: the thread that made it, or, inside a daemon session, the thread
// of the session's current call (the session's worker moves the driver with its calls).
class Database {
public:
    // Opens the database; raises DatabaseError naming the profile with the driver's message.
    explicit Database(DatabaseProfile profile);
    ~Database();

    const DatabaseProfile &profile() const { return m_profile; }
    bool isSqlite() const;
    QSqlDatabase &handle() { return m_handle; }
    QString databaseName() const; // the caption's database name: file name or database
    QString serverName() const;   // the caption's server: host, or "localhost" for a file

    // Prepares `sql` (positional "?" placeholders), binds `values` and runs it. Raises
    // DatabaseError with `context` first and the driver's message last.
    // A prepared statement is always one statement, which both drivers check again.
    QSqlQuery run(const QString &sql, const QVariantList &values = {}, const QString &context = {});
    // As run(), but the statement stays prepared for the next call with the same text (up to
    // KeptStatements texts, the least recently run dropped first): PostgreSQL then neither
    // prepares nor releases it on every call. The query is valid until the next runKept().
    QSqlQuery &runKept(const QString &sql, const QVariantList &values, const QString &context);
    static constexpr int KeptStatements = 32;
    // Runs a statement of the server's own that PostgreSQL cannot prepare (savepoints, schema
    // changes); never a client's text.
    void execute(const QString &sql);

    // A value as the driver binds it: Unassigned and Null become NULL, 16-bit integers widen,
    // dates travel as ISO text to SQLite.
    QVariant bindable(const QVariant &value) const;

    void begin();
    void commit();
    void rollback() noexcept;

    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

private:
    DatabaseProfile m_profile;
    QString m_connectionName;
    QSqlDatabase m_handle;
    std::unordered_map<QString, QSqlQuery> m_kept;
    QStringList m_keptOrder; // least recently run first
};

} // namespace quenza::appserver
