/*
 * Confines the SQL text of clients through the database engine instead of parsing it. On SQLite
 * the server and its clients share one connection, so installSqlite() puts an authorizer and
 * temporary triggers on it that consult the active flag and the company list, which a Scope fills
 * and clears. On PostgreSQL a Scope registers its session against the process id of a second
 * connection, and the role, grants and policies made by install() do the limiting. install() must
 * therefore have run before the first Scope there, while on SQLite the constructor sets everything
 * up.
 */
#include "appserver/ClientLimits.h"

#include "appserver/Database.h"
#include "appserver/Schema.h"
#include "appserver/Session.h"
#include "platform/Errors.h"

#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlField>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>

namespace quenza::appserver {

namespace {

const QString CompanyFunction = QStringLiteral("quenza_session_company");
// Which session each client connection works for, by its server process id; written by the owner.
const QString BackendsTable = QStringLiteral("quenza_client_backends");
const QString PolicyName = QStringLiteral("quenza_company");

bool isPostgres(const Database &database) {
    return database.profile().driver == QLatin1String("QPSQL");
}

// Null for a missing name and for a table the schema does not list. decide() lets such a table be
// read but not written.
const TableDef *tableNamed(const char *name) {
    return name ? findTable(QString::fromUtf8(name)) : nullptr;
}

// PRAGMAs a client may run: they only describe the schema or the connection.
bool readOnlyPragma(const char *name, const char *argument) {
    static const QStringList describing{QStringLiteral("table_info"),    QStringLiteral("table_xinfo"),
                                        QStringLiteral("index_list"),    QStringLiteral("index_info"),
                                        QStringLiteral("index_xinfo"),   QStringLiteral("foreign_key_list"),
                                        QStringLiteral("collation_list")};
    // Settings that are read when no value is given.
    static const QStringList readable{QStringLiteral("encoding"), QStringLiteral("user_version"),
                                      QStringLiteral("schema_version"), QStringLiteral("data_version")};
    const QString pragma = QString::fromUtf8(name ? name : "").toLower();
    return describing.contains(pragma) || (readable.contains(pragma) && !argument);
}

// Functions that reach files, extensions or the engine's internals.
bool forbiddenFunction(const char *name) {
    static const QStringList forbidden{QStringLiteral("load_extension"), QStringLiteral("readfile"),
                                       QStringLiteral("writefile"), QStringLiteral("edit"),
                                       QStringLiteral("fts3_tokenizer")};
    // SQLite ignores case in function names, so LOAD_EXTENSION has to match as well.
    return name && forbidden.contains(QString::fromUtf8(name).toLower());
}

} // namespace

// The state behind ClientLimits. SQLite keeps its raw address as callback data for the authorizer
// and both SQL functions, so the object must not move or die while they are registered;
// ~ClientLimits() replaces them before the object is freed.
class ClientLimitsPrivate {
public:
    explicit ClientLimitsPrivate(Database &owner)
        : database(owner) {}

    void installSqlite();
    static int authorize(void *self, int action, const char *first, const char *second, const char *schema,
                         const char *trigger);
    static void mayWrite(sqlite3_context *context, int count, sqlite3_value **values);
    static void clientText(sqlite3_context *context, int count, sqlite3_value **values);
    int decide(int action, const char *first, const char *second) const;

    Database &postgresClient();

    Database &database;
    // SQLite: the session whose text is running, or none while the server works for itself.
    bool active = false;
    // The company codes the running session may write, read by mayWrite() while active is set.
    QList<int> companies;
    // PostgreSQL: the connection as the client role, opened on first use, its server process id
    // and the session it is registered for.
    std::unique_ptr<Database> client;
    // Key of the client connection's row in the registration table; it belongs to the connection
    // in `client` and changes with it.
    int clientBackend = 0;
    // Spares a write to the registration table when consecutive Scopes serve the same session.
    // Empty means the connection has not been registered yet.
    QString registeredSession;
};

int ClientLimitsPrivate::decide(int action, const char *first, const char *second) const {
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ: {
        const TableDef *table = tableNamed(first);
        return table && table->internal ? SQLITE_DENY : SQLITE_OK;
    }
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: {
        const TableDef *table = tableNamed(first);
        // The opposite default to reading: a table the schema does not know is refused.
        if (!table || table->internal || table->adminWritten)
            return SQLITE_DENY;
        // Secret columns hold sealed values: only an apply, which seals them, writes them.
        if (action == SQLITE_UPDATE) {
            // An UPDATE is reported column by column, so setting one ordinary and one secret
            // column gives two calls, and the second refuses the statement.
            const ColumnDef *column = second ? table->column(QString::fromUtf8(second)) : nullptr;
            if (column && column->secret != SecretOwner::None)
                return SQLITE_DENY;
        }
        return SQLITE_OK;
    }
    case SQLITE_PRAGMA:
        return readOnlyPragma(first, second) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
        return forbiddenFunction(second) ? SQLITE_DENY : SQLITE_OK;
    default:
        // Schema changes, ATTACH/DETACH, transactions and savepoints, ANALYZE, REINDEX, virtual
        // tables: none is a client's to run.
        return SQLITE_DENY;
    }
}

int ClientLimitsPrivate::authorize(void *self, int action, const char *first, const char *second, const char *,
                                   const char *) {
    const auto *limits = static_cast<const ClientLimitsPrivate *>(self);
    // SQLite consults the authorizer at prepare time, so a client's text has to be prepared while
    // its Scope is alive to be judged by decide().
    return limits->active ? limits->decide(action, first, second) : SQLITE_OK;
}

// quenza_may_write(company): whether the running text may write a row of that company; always
// while the server works for itself.
void ClientLimitsPrivate::mayWrite(sqlite3_context *context, int count, sqlite3_value **values) {
    const auto *limits = static_cast<const ClientLimitsPrivate *>(sqlite3_user_data(context));
    if (!limits->active) {
        sqlite3_result_int(context, 1);
        return;
    }
    // A NULL company is refused. With companies 1 and 4, a row of company 4 yields 1 and a row of
    // company 7 yields 0, on which the trigger aborts the write.
    const bool known = count == 1 && sqlite3_value_type(values[0]) != SQLITE_NULL;
    sqlite3_result_int(context, known && limits->companies.contains(sqlite3_value_int(values[0])) ? 1 : 0);
}

// quenza_client_text(): whether a client's text is running.
void ClientLimitsPrivate::clientText(sqlite3_context *context, int, sqlite3_value **) {
    sqlite3_result_int(context, static_cast<const ClientLimitsPrivate *>(sqlite3_user_data(context))->active ? 1 : 0);
}

// Prepares the shared connection: first the two SQL functions, which the triggers call in their
// WHEN clauses, then the triggers for the tables that need them, and last the authorizer. Until a
// Scope sets active, all of these let the server's statements through.
void ClientLimitsPrivate::installSqlite() {
    const QVariant handle = database.handle().driver()->handle();
    // The type name is checked because the cast below reads the variant's storage as a sqlite3
    // pointer, which is valid for that exact type alone.
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("The SQLite driver gives no connection handle to limit client texts on"));
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    if (!connection)
        throw DatabaseError(QStringLiteral("The SQLite connection is not open"));
    // The server never attaches a database; a client's VACUUM INTO or ATTACH would.
    sqlite3_limit(connection, SQLITE_LIMIT_ATTACHED, 0);
    if (sqlite3_create_function_v2(connection, "quenza_may_write", 1, SQLITE_UTF8, this, &mayWrite, nullptr, nullptr,
                                   nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(connection, "quenza_client_text", 0, SQLITE_UTF8, this, &clientText, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Cannot register the company check: ") +
                            QString::fromUtf8(sqlite3_errmsg(connection)));
    for (const TableDef &table : schemaTables()) {
        // Secret columns hold sealed values: only an apply, which seals them, writes them. The
        // authorizer names the columns of an UPDATE, not those of an INSERT; this trigger does.
        QStringList secrets;
        // Builds one condition per secret column, joined with OR: columns A and B give NEW.A IS
        // NOT NULL OR NEW.B IS NOT NULL. An insert that leaves them all NULL passes.
        for (const ColumnDef &column : table.columns) {
            if (column.secret != SecretOwner::None)
                secrets.append(QStringLiteral("NEW.") + column.field.name + QStringLiteral(" IS NOT NULL"));
        }
        // A temporary trigger lives in the connection and not in the database file, so other
        // connections do not see it. IF NOT EXISTS lets a later ClientLimits on the same
        // connection keep the triggers already there.
        if (!secrets.isEmpty())
            database.execute(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS quenza_secrets_%1 BEFORE INSERT ON "
                                            "main.%1 WHEN quenza_client_text() AND (%2) BEGIN SELECT RAISE(ABORT, "
                                            "'Las columnas de claves solo se escriben aplicando los cambios del "
                                            "proveedor'); END")
                                 .arg(table.name, secrets.join(QStringLiteral(" OR "))));
        if (!table.companyScoped())
            continue;
        // UPDATE appears twice so that both the old and the new company are checked. A session
        // with rights to company 1 alone that moves a row from 1 to 7 passes the OLD check and
        // fails the NEW one.
        const QList<std::pair<QString, QString>> events{{QStringLiteral("INSERT"), QStringLiteral("NEW.COD_EMPR")},
                                                        {QStringLiteral("UPDATE"), QStringLiteral("NEW.COD_EMPR")},
                                                        {QStringLiteral("UPDATE"), QStringLiteral("OLD.COD_EMPR")},
                                                        {QStringLiteral("DELETE"), QStringLiteral("OLD.COD_EMPR")}};
        for (const auto &[event, company] : events) {
            // The first three letters of the column reference, new or old, keep the names of the
            // two UPDATE triggers apart; with equal names IF NOT EXISTS would silently drop the
            // second.
            const QString name =
                QStringLiteral("quenza_company_%1_%2_%3").arg(table.name, event.toLower(), company.left(3).toLower());
            database.execute(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 BEFORE %2 ON main.%3 "
                                            "WHEN NOT quenza_may_write(%4) BEGIN SELECT RAISE(ABORT, "
                                            "'La sesión no tiene derechos sobre la empresa de la fila'); END")
                                 .arg(name, event, table.name, company));
        }
    }
    sqlite3_set_authorizer(connection, &authorize, this);
}

// Opens the client connection on the first call and returns the same one afterwards. The new
// connection stays in a local until its process id has been read, so an exception on the way
// leaves `client` empty and the next call starts afresh.
Database &ClientLimitsPrivate::postgresClient() {
    if (!client) {
        QSqlQuery owner =
            database.run(QStringLiteral("SELECT current_user"), {}, QStringLiteral("Cannot read the owner"));
        DatabaseProfile profile = database.profile();
        // The client profile is the owner's with just the user replaced. The name comes from the
        // server's current_user, the same source install() uses to name the role, so both arrive
        // at the same one.
        profile.user = ClientLimits::clientRoleOf(owner.next() ? owner.value(0).toString() : profile.user);
        auto opened = std::make_unique<Database>(profile);
        QSqlQuery backend = opened->run(QStringLiteral("SELECT pg_backend_pid()"), {},
                                        QStringLiteral("Cannot identify the client connection"));
        clientBackend = backend.next() ? backend.value(0).toInt() : 0;
        client = std::move(opened);
        // A new connection has its own process id, so a registration made for an earlier one does
        // not count.
        registeredSession.clear();
    }
    return *client;
}

ClientLimits::ClientLimits(Database &database)
    : d(std::make_unique<ClientLimitsPrivate>(database)) {
    // PostgreSQL needs nothing here; its client connection waits for the first Scope.
    if (!isPostgres(database))
        d->installSqlite();
}

ClientLimits::~ClientLimits() {
    if (!isPostgres(d->database)) {
        const QVariant handle = d->database.handle().driver()->handle();
        // The same check as in installSqlite(), but a mismatch is passed over, since a destructor
        // must not throw.
        if (handle.isValid() && std::strcmp(handle.typeName(), "sqlite3*") == 0) {
            if (sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData())) {
                // The connection may outlive the limits: its triggers then let the owner write.
                sqlite3_set_authorizer(connection, nullptr, nullptr);
                sqlite3_create_function_v2(
                    connection, "quenza_may_write", 1, SQLITE_UTF8, nullptr,
                    [](sqlite3_context *context, int, sqlite3_value **) { sqlite3_result_int(context, 1); }, nullptr,
                    nullptr, nullptr);
                sqlite3_create_function_v2(
                    connection, "quenza_client_text", 0, SQLITE_UTF8, nullptr,
                    [](sqlite3_context *context, int, sqlite3_value **) { sqlite3_result_int(context, 0); }, nullptr,
                    nullptr, nullptr);
            }
        }
    }
}

QString ClientLimits::clientRoleOf(const QString &owner) {
    return owner + QStringLiteral("_client");
}

ClientLimits::Scope::Scope(ClientLimits &limits, const Session &session)
    : m_limits(limits) {
    // Comes before any state changes, so a session that is not signed on leaves the limits
    // untouched.
    session.requireSignOn();
    ClientLimitsPrivate &state = *limits.d;
    if (isPostgres(state.database)) {
        // The owner says which session the client connection serves; the policies read it by the
        // connection's process id, which nothing the client sends can change.
        state.postgresClient();
        // The conflict clause matters when the process id is already listed, from another session
        // on this connection or from an earlier connection whose number the system has reused.
        if (state.registeredSession != session.id()) {
            state.database.run(QStringLiteral("INSERT INTO %1 (pid, ses_iden) VALUES (?, ?) ON CONFLICT (pid) DO UPDATE "
                                          "SET ses_iden = EXCLUDED.ses_iden")
                               .arg(BackendsTable),
                           {state.clientBackend, session.id()},
                           QStringLiteral("Cannot register the client connection of the session"));
            // Remembered after the write has succeeded, so a failed registration is tried again by
            // the next Scope.
            state.registeredSession = session.id();
        }
        return;
    }
    state.companies.clear();
    for (const Session::Company &company : session.companies())
        state.companies.append(company.code);
    // Set last: an exception in a constructor skips the destructor, and a flag raised earlier
    // would then keep limiting the server's own statements.
    state.active = true;
}

// Lifts the SQLite limits. Scopes of one ClientLimits must not overlap, because the end of the
// inner one would also end the limits of the outer. On PostgreSQL these fields are unused, and the
// registration stays until a Scope of another session replaces it.
ClientLimits::Scope::~Scope() {
    m_limits.d->active = false;
    m_limits.d->companies.clear();
}

Database &ClientLimits::Scope::connection() {
    ClientLimitsPrivate &state = *m_limits.d;
    return isPostgres(state.database) ? state.postgresClient() : state.database;
}

QSqlQuery &ClientLimits::Scope::run(const QString &sql, const QVariantList &values, const QString &context) {
    ClientLimitsPrivate &state = *m_limits.d;
    // A session runs the same few texts again and again: on PostgreSQL each then costs one round
    // trip instead of three (prepare, run, release).
    if (isPostgres(state.database))
        return state.postgresClient().runKept(sql, values, context);
    // The query is held by the Scope so that the returned reference outlives this call; the next
    // run() destroys it together with its unread rows.
    m_query.emplace(state.database.run(sql, values, context));
    return *m_query;
}

// Built to be repeated: the role and the registration table are created if absent, the function is
// replaced, and grants and policies are laid down anew. The order matters, since the policies name
// the function and the grants name the role.
void ClientLimits::install(Database &database) {
    if (!isPostgres(database))
        return;
    QSqlQuery who = database.run(QStringLiteral("SELECT current_user, current_schema()"), {},
                                 QStringLiteral("Cannot read the database owner"));
    if (!who.next())
        throw DatabaseError(QStringLiteral("Cannot read the database owner"));
    QSqlDriver *driver = database.handle().driver();
    const QString roleName = clientRoleOf(who.value(0).toString());
    const QString role = driver->escapeIdentifier(roleName, QSqlDriver::FieldName);
    const QString schema = driver->escapeIdentifier(who.value(1).toString(), QSqlDriver::TableName);
    // The role name is needed in two quotings: as a text literal to compare with pg_roles and as
    // an identifier in the statements. For an owner named app these are 'app_client' and
    // "app_client".
    QSqlField roleLiteral(QStringLiteral("role"), QMetaType(QMetaType::QString));
    roleLiteral.setValue(roleName);
    const QString roleText = driver->formatValue(roleLiteral);

    // PostgreSQL has no IF NOT EXISTS for CREATE ROLE, hence the block that looks first.
    database.execute(
        QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = %1) THEN "
                       "CREATE ROLE %2 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT; END IF; END $$")
            .arg(roleText, role));
    // Clears the grants of an earlier run before the loop below gives them again, so a table since
    // marked internal or admin-written does not keep its old privileges.
    database.execute(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %1 FROM %2").arg(schema, role));
    database.execute(QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM %2").arg(schema, role));
    database.execute(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, role));
    // "Already exists" notices of a second init say nothing worth showing.
    database.execute(QStringLiteral("SET client_min_messages = warning"));
    // Restores the setting on a normal return as well as on an exception. The inner catch is
    // needed because an error leaving the guard during unwinding would end the process.
    const auto quiet = qScopeGuard([&] {
        try {
            database.execute(QStringLiteral("RESET client_min_messages"));
        } catch (const Error &) {
            // The connection failed already; the error that did it is on its way.
        }
    });
    database.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1.%2 (pid INTEGER PRIMARY KEY, ses_iden CHAR(36) "
                                    "NOT NULL)")
                         .arg(schema, BackendsTable));
    database.execute(QStringLiteral("REVOKE ALL ON %1.%2 FROM PUBLIC").arg(schema, BackendsTable));
    // SECURITY DEFINER lets the function read the registration and session tables, which the
    // client role cannot, and the fixed search_path ties its table names to this schema.
    // pg_backend_pid() still gives the calling connection. If that connection is registered for an
    // open session whose user has companies 1 and 4, the answer is true for 4 and false for 7;
    // with no registration, or once FEC_SALI is set, it is false for every company.
    database.execute(
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION %1.%2(company integer) RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER "
            "SET search_path = %1 AS $$ SELECT EXISTS (SELECT 1 FROM %3 b JOIN AS_SESIO s ON s.SES_IDEN = b.ses_iden "
            "JOIN gn_uempr u ON UPPER(u.COD_USUA) = s.COD_USUA WHERE b.pid = pg_backend_pid() AND s.FEC_SALI IS NULL "
            "AND u.COD_EMPR = company) $$")
            .arg(schema, CompanyFunction, BackendsTable));
    // PostgreSQL gives PUBLIC the right to execute a new function by default, so that is withdrawn
    // before the client role is granted it.
    database.execute(QStringLiteral("REVOKE ALL ON FUNCTION %1.%2(integer) FROM PUBLIC").arg(schema, CompanyFunction));
    database.execute(
        QStringLiteral("GRANT EXECUTE ON FUNCTION %1.%2(integer) TO %3").arg(schema, CompanyFunction, role));

    for (const TableDef &table : schemaTables()) {
        if (table.internal)
            continue;
        // PostgreSQL folds unquoted names to lower case, and a quoted name has to match the folded
        // form exactly.
        const QString name = driver->escapeIdentifier(table.name.toLower(), QSqlDriver::TableName);
        database.execute(QStringLiteral("GRANT SELECT ON %1 TO %2").arg(name, role));
        if (!table.adminWritten) {
            // Secret columns hold sealed values: only an apply, which seals them, writes them.
            QStringList writable;
            for (const ColumnDef &column : table.columns) {
                if (column.secret == SecretOwner::None)
                    writable.append(column.field.name.toLower());
            }
            // With column lists, an INSERT or UPDATE that names a column outside them is refused.
            // DELETE has no column form and covers the whole row.
            database.execute(QStringLiteral("GRANT DELETE, INSERT (%1), UPDATE (%1) ON %2 TO %3")
                                 .arg(writable.join(QStringLiteral(", ")), name, role));
        }
        if (!table.companyScoped())
            continue;
        // Row-level security does not bind a table's owner unless it is forced, so the server's
        // own statements still see all rows.
        database.execute(QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(name));
        QSqlQuery policy = database.run(
            QStringLiteral("SELECT 1 FROM pg_policies WHERE schemaname = current_schema() AND tablename = ? AND "
                           "policyname = ?"),
            {table.name.toLower(), PolicyName}, QStringLiteral("Cannot read the policies of %1").arg(table.name));
        // CREATE POLICY can neither replace nor skip an existing policy, so the old one is dropped
        // first and the new definition takes effect.
        if (policy.next())
            database.execute(QStringLiteral("DROP POLICY %1 ON %2").arg(PolicyName, name));
        // USING hides the rows of other companies from reads, updates and deletes; WITH CHECK
        // judges the rows being written. An UPDATE of another company's row therefore touches
        // nothing and raises no error, unlike the SQLite trigger, while moving a row to a company
        // without rights fails.
        database.execute(QStringLiteral("CREATE POLICY %1 ON %2 TO %3 USING (%4(COD_EMPR)) WITH CHECK (%4(COD_EMPR))")
                             .arg(PolicyName, name, role, CompanyFunction));
    }
}

} // namespace quenza::appserver
