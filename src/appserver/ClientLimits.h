#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

namespace quenza::appserver {

class Database;
class Session;
class ClientLimitsPrivate;

// What the database engine lets a client's command text do, whatever the text says. The server's
// own statements run on the owner's terms; a client's text runs only inside a Scope.
//
// SQLite (one connection): an authorizer, active only inside a Scope, refuses the server's
// internal tables, writes to the admin-written tables, ATTACH/DETACH, VACUUM, schema changes,
// transactions, PRAGMAs outside a read-only list and functions that reach files or extensions;
// temporary triggers refuse any write to a row of a company the session holds no rights to.
//
// PostgreSQL: the texts run on a second connection that signs on as the client role (the owner's
// user name with "_client"), which `init` grants no privilege on the internal tables, only reading
// on the admin-written ones and no right to change the schema. Row-level security limits its reads
// and writes of company-scoped tables to the companies of the session the owner registered that
// connection for, by its server process id (a value a client could set, such as a setting, would
// show in the activity view to every connection of the same role).
class ClientLimits {
public:
    // Installs the limits on the database's connection. The schema must exist.
    explicit ClientLimits(Database &database);
    ~ClientLimits();

    // A client's text running on behalf of one signed-on session. Keep it alive while the query's
    // rows are read.
    class Scope {
    public:
        Scope(ClientLimits &limits, const Session &session);
        ~Scope();
        // As Database::run, on the client's terms. The query is valid until the next run().
        QSqlQuery &run(const QString &sql, const QVariantList &values, const QString &context);
        // The connection the client's texts run on (limited while the scope lives).
        Database &connection();

        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        ClientLimits &m_limits;
        std::optional<QSqlQuery> m_query;
    };

    // PostgreSQL: creates (or brings up to date) the client role, its grants and the row-level
    // security policies. Run by `init` as the owner; nothing to do on SQLite.
    static void install(Database &database);
    static QString clientRoleOf(const QString &owner);

    ClientLimits(const ClientLimits &) = delete;
    ClientLimits &operator=(const ClientLimits &) = delete;

private:
    std::unique_ptr<ClientLimitsPrivate> d;
};

} // namespace quenza::appserver
