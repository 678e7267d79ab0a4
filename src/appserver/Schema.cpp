/*
 * Describes the server's tables in code and makes in the database whatever is lacking of them. The
 * definitions are built once and shared through schemaTables(). readCatalogue() lists the names
 * the database holds, missingStatements() turns the difference into SQL, and createSchema() runs
 * that SQL in one transaction under a lock. Presence is judged by table and index name alone; the
 * columns of an existing table are not compared.
 */
#include "appserver/Schema.h"

#include "appserver/Database.h"
#include "platform/Errors.h"

#include <QSqlQuery>

#include <algorithm>

namespace quenza::appserver {

namespace {

using dataset::FieldType;

// Shorthand for one column in the lists of buildTables(). The fields are filled by position and
// the trailing ones may be left out, so a new field belongs at the end. The size matters only for
// String and FixedString; rows of other types pass 0 when they need to reach the flags after it.
struct Col {
    const char *name;
    FieldType type;
    int size = 0;
    bool required = false;
    bool key = false;
    SecretOwner secret = SecretOwner::None;
};

// Names for the positional flags in the column rows, so that a row reads "0, Req, Key" and not "0,
// true, true".
constexpr bool Req = true;
constexpr bool Key = true;

// Builds a table whose audit columns, if wanted, come last and may be null. The two flags are
// positional as well: "true, true" at the end of AS_CREDE means audited and internal, "false,
// true" means internal without audit columns.
TableDef table(const char *name, std::initializer_list<Col> columns, bool withAudit = true, bool internal = false) {
    TableDef def;
    def.name = QString::fromLatin1(name);
    def.internal = internal;
    // A key column becomes required even when its row does not say so, which gives it NOT NULL in
    // the CREATE TABLE statement.
    for (const Col &c : columns)
        def.columns.append({{QString::fromLatin1(c.name), c.type, c.size, c.required || c.key, c.key}, c.secret});
    if (withAudit) {
        def.columns.append({{QStringLiteral("ACT_USUA"), FieldType::String, 8, false, false}, SecretOwner::None});
        def.columns.append({{QStringLiteral("ACT_HORA"), FieldType::DateTime, 0, false, false}, SecretOwner::None});
        def.columns.append({{QStringLiteral("ACT_ESTA"), FieldType::FixedString, 1, false, false}, SecretOwner::None});
    }
    return def;
}

// The audit columns as NM_COTRA and Gn_WEBSE declare them: first, and required.
QList<Col> requiredAudit(FieldType userType) {
    // Only the type of ACT_USUA differs between the two tables: VARCHAR(8) in NM_COTRA and CHAR(8)
    // in Gn_WEBSE.
    return {{"ACT_USUA", userType, 8, Req},
            {"ACT_HORA", FieldType::DateTime, 0, Req},
            {"ACT_ESTA", FieldType::FixedString, 1, Req}};
}

// Counterpart of table() for the tables that begin with their audit columns. The position counts
// because the column order of the definition becomes the order in the database, and so the order
// in which SELECT * returns the fields. Tables made here are not internal.
TableDef tableWithLeadingAudit(const char *name, FieldType userType, std::initializer_list<Col> columns) {
    QList<Col> all = requiredAudit(userType);
    all.append(QList<Col>(columns));
    TableDef def;
    def.name = QString::fromLatin1(name);
    for (const Col &c : all)
        def.columns.append({{QString::fromLatin1(c.name), c.type, c.size, c.required || c.key, c.key}, c.secret});
    return def;
}

// The order of this list is the order in which missing tables are created. Within a table, the
// order of the Key columns is also the column order of its primary key.
QList<TableDef> buildTables() {
    using T = FieldType;
    // Marks the secrets that belong to the row's company, FTP_PASS and BDE_PASS. PAS_MBOX in
    // gn_usuar belongs to a user instead and names its owner in full.
    const auto S = SecretOwner::Company;
    QList<TableDef> tables{
        tableWithLeadingAudit("NM_COTRA", T::String,
                              {{"COD_EMPR", T::SmallInt, 0, Req, Key},
                               {"FTP_DRIP", T::String, 20},
                               {"FTP_PUER", T::SmallInt},
                               {"FTP_USUA", T::String, 50},
                               {"FTP_PASS", T::String, 50, false, false, S},
                               {"FTP_PASI", T::FixedString, 1},
                               {"PRO_SERV", T::String, 20},
                               {"PRO_PUER", T::SmallInt},
                               {"TIE_INAC", T::SmallInt},
                               {"RUT_ESPE", T::String, 255},
                               {"RUT_REGI", T::String, 255},
                               {"RUT_ESRE", T::String, 255},
                               {"RUT_CLAS", T::String, 255},
                               {"ENC_RIPT", T::FixedString, 1},
                               {"SSL_PROT", T::String, 20},
                               {"SSL_SOPO", T::String, 20},
                               {"PAR_AVAN", T::FixedString, 1},
                               {"CAS_CONT", T::Integer}}),
        tableWithLeadingAudit("Gn_WEBSE", T::FixedString,
                              {{"COD_EMPR", T::SmallInt, 0, Req, Key},
                               {"TIP_SERV", T::FixedString, 1, Req, Key},
                               {"WES_WSDL", T::FixedString, 100},
                               {"WES_URLU", T::String, 255},
                               {"WES_SERV", T::FixedString, 100, Req},
                               {"WES_PEUR", T::FixedString, 100, Req},
                               {"BDE_SERV", T::String, 50},
                               {"BDE_NOBD", T::String, 20},
                               {"BDE_USER", T::String, 20},
                               {"BDE_PASS", T::String, 20, false, false, S},
                               {"BDE_MOTO", T::FixedString, 1},
                               {"CAS_CONT", T::Integer},
                               {"EMP_CODA", T::String, 32},
                               {"MAN_CONT", T::FixedString, 1},
                               {"MAN_PROX", T::FixedString, 1},
                               {"RUT_CONT", T::String, 255},
                               {"DIR_PROX", T::String, 255}}),
        table("GN_EMPRE", {{"COD_EMPR", T::SmallInt, 0, Req, Key},
                           {"INI_EMPR", T::FixedString, 10, Req},
                           {"NOM_EMPR", T::FixedString, 80, Req},
                           {"BMP_REPO", T::Blob},
                           {"NIT_EMPR", T::Float, 0, Req},
                           {"PAI_EMPR", T::SmallInt}}),
        // Users per company: the user type letter (C, D or A) and the permission letters after it.
        table("gn_uempr", {{"COD_USUA", T::String, 8, Req, Key},
                           {"COD_EMPR", T::SmallInt, 0, Req, Key},
                           {"TIP_USUA", T::FixedString, 1, Req},
                           {"PER_USUA", T::String, 2}}),
        table("GN_DDIGI", {{"COD_PROG", T::String, 20, Req, Key}, {"COD_VARI", T::FixedString, 8, Req, Key}}),
        table("GN_DIGIF", {{"COD_VARI", T::FixedString, 8, Req, Key},
                           {"EMP_VARI", T::SmallInt, 0, Req, Key},
                           {"PAI_VARI", T::SmallInt, 0, Req, Key},
                           {"DES_VARI", T::Memo},
                           {"VAL_VARI", T::FixedString, 20, Req}}),
        table("gn_docum", {{"COD_EMPR", T::SmallInt, 0, Req, Key},
                           {"COD_DOCU", T::Integer, 0, Req, Key},
                           {"NOM_DOCU", T::String, 50},
                           {"CON_LINE", T::FixedString, 1},
                           {"COD_CONS", T::Integer}}),
        table("gn_conse", {{"COD_EMPR", T::SmallInt, 0, Req, Key},
                           {"COD_CONS", T::Integer, 0, Req, Key},
                           {"PER_CONS", T::FixedString, 1},
                           {"NUM_CONS", T::Integer}}),
        table("gn_perco", {{"COD_EMPR", T::SmallInt, 0, Req, Key},
                           {"COD_CONS", T::Integer, 0, Req, Key},
                           {"ANO_PERI", T::SmallInt, 0, Req, Key},
                           {"MES_PERI", T::SmallInt, 0, Req, Key},
                           {"NUM_CONS", T::Integer},
                           {"MAX_CONS", T::Integer}}),
        table("GN_NOTAS", {{"FOR_NOTA", T::FixedString, 50, Req, Key},
                           {"RMT_NOTA", T::Integer, 0, Req, Key},
                           {"CAM_NOTA", T::FixedString, 8},
                           {"CON_CAMP", T::FixedString, 255},
                           {"ALE_NOTA", T::FixedString, 1},
                           {"TIP_ALER", T::FixedString, 1},
                           {"FEC_ALER", T::DateTime},
                           {"CUM_ALER", T::FixedString, 1},
                           {"TEM_NOTA", T::FixedString, 50, Req},
                           {"PRI_ALER", T::String, 1},
                           {"COR_ALER", T::FixedString, 1},
                           {"USU_NOTA", T::FixedString, 8},
                           {"USU_ALTE", T::FixedString, 8},
                           {"FEC_NOTA", T::DateTime},
                           {"DES_NOT1", T::FixedString, 50},
                           {"DES_NOT2", T::FixedString, 50},
                           {"DES_NOT3", T::FixedString, 50},
                           {"DES_NOT4", T::FixedString, 50},
                           {"DES_NOT5", T::FixedString, 50},
                           {"MOS_NOTA", T::FixedString, 1},
                           {"LIT_NOTA", T::Memo}}),
        table("GN_NFILE", {{"FOR_NOTA", T::FixedString, 50, Req, Key},
                           {"RMT_NOTA", T::Integer, 0, Req, Key},
                           {"RUT_FILE", T::String, 250, Req, Key},
                           {"DES_FILE", T::String, 255}}),
        table("GN_CONOT", {{"FOR_NOTA", T::FixedString, 50, Req, Key},
                           {"RMT_NOTA", T::Integer, 0, Req, Key},
                           {"COD_EMPR", T::SmallInt, 0, Req, Key},
                           {"COD_EMPL", T::Float, 0, Req, Key}}),
        table("gn_usuar", {{"COD_USUA", T::String, 8, Req, Key},
                           {"NOM_USUA", T::String, 50},
                           {"USU_MBOX", T::String, 100},
                           {"PAS_MBOX", T::String, 50, false, false, SecretOwner::User}}),
        table("bi_emple", {{"COD_EMPR", T::SmallInt, 0, Req, Key},
                           {"COD_EMPL", T::Float, 0, Req, Key},
                           {"NOM_EMPL", T::String, 50},
                           {"APE_EMPL", T::String, 50},
                           {"BOX_MAIL", T::String, 100}}),
        table("nm_contr", {{"COD_EMPR", T::SmallInt, 0, Req, Key},
                           {"COD_EMPL", T::Float, 0, Req, Key},
                           {"NUM_CONT", T::Integer, 0, Req, Key},
                           {"IND_ACTI", T::FixedString, 1}}),
        // The server's own state.
        table("AS_CREDE", {{"COD_USUA", T::String, 8, Req, Key}, {"PAS_HASH", T::String, 255, Req}}, true, true),
        table("AS_TICKE",
              {{"TIC_HASH", T::FixedString, 64, Req, Key},
               {"COD_USUA", T::String, 8, Req},
               {"EXP_HORA", T::DateTime, 0, Req}},
              false, true),
        table("AS_RENOV",
              {{"REN_HASH", T::FixedString, 64, Req, Key},
               {"COD_USUA", T::String, 8, Req},
               {"DIR_EQUI", T::String, 40, Req},
               {"DIR_REMO", T::String, 46, Req},
               {"SES_IDEN", T::FixedString, 36, Req},
               {"EXP_HORA", T::DateTime, 0, Req}},
              false, true),
        table("AS_APLIC",
              {{"APL_IDEN", T::FixedString, 36, Req, Key},
               {"COD_USUA", T::String, 8, Req},
               {"NUM_ERRO", T::Integer, 0, Req},
               {"RES_APLI", T::Blob},
               {"FEC_APLI", T::DateTime, 0, Req}},
              false, true),
        table("AS_SESIO",
              {{"SES_IDEN", T::FixedString, 36, Req, Key},
               {"COD_USUA", T::String, 8, Req},
               {"COD_PROG", T::String, 20},
               {"DIR_EQUI", T::String, 40},
               {"FEC_INGR", T::DateTime, 0, Req},
               {"FEC_SALI", T::DateTime}},
              false, true),
    };
    // These properties have no argument in the table builders, so they are set by name once the
    // list exists. The comparison here is case-sensitive, unlike findTable(), so the names must be
    // spelled exactly as in the definitions above.
    for (TableDef &t : tables) {
        t.adminWritten = t.name == QLatin1String("gn_uempr") || t.name == QLatin1String("gn_usuar");
        // Each sign-on purges the answers of old applies by their date.
        if (t.name == QLatin1String("AS_APLIC"))
            t.indexed = {QStringLiteral("FEC_APLI")};
    }
    return tables;
}

// Gives the column type for CREATE TABLE. SQLite and PostgreSQL share every spelling except the
// one for binary data.
QString sqlType(const ColumnDef &column, bool postgres) {
    const dataset::FieldDef &f = column.field;
    // Tested before the field type because the encrypted form outgrows the declared size. A
    // 20-character ASCII value for BDE_PASS becomes 12 + 20 + 16 = 48 bytes, which is 64 base64
    // characters before the prefix and owner are added.
    if (column.secret != SecretOwner::None)
        return QStringLiteral("VARCHAR(255)");
    switch (f.type) {
    case FieldType::String:
        return QStringLiteral("VARCHAR(%1)").arg(f.size);
    case FieldType::FixedString:
        return QStringLiteral("CHAR(%1)").arg(f.size);
    case FieldType::SmallInt:
        return QStringLiteral("SMALLINT");
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::LargeInt:
        return QStringLiteral("BIGINT");
    case FieldType::Float:
        return QStringLiteral("DOUBLE PRECISION");
    case FieldType::DateTime:
        return QStringLiteral("TIMESTAMP");
    case FieldType::Memo:
        return QStringLiteral("TEXT");
    case FieldType::Blob:
        return postgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    }
    // The switch has no default, so a compiler can warn when a field type has no case. Such a type
    // would end here with an empty SQL type.
    return {};
}

} // namespace

// The pointer leads into this definition's own list, so it is valid only while the TableDef lives
// and its columns stay unchanged.
const ColumnDef *TableDef::column(const QString &columnName) const {
    for (const ColumnDef &c : columns) {
        if (c.field.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// Keeps the order of declaration: gn_perco gives COD_EMPR, COD_CONS, ANO_PERI, MES_PERI.
// createTableStatement() joins the names in that order into the PRIMARY KEY clause.
QStringList TableDef::keyColumns() const {
    QStringList keys;
    for (const ColumnDef &c : columns) {
        if (c.field.key)
            keys.append(c.field.name);
    }
    return keys;
}

const QList<TableDef> &schemaTables() {
    // Built on first use, with initialization that is safe between threads, and constant
    // afterwards. The pointers handed out by findTable() and missingTables() lead into this list
    // and rely on it never changing.
    static const QList<TableDef> tables = buildTables();
    return tables;
}

const TableDef *findTable(const QString &name) {
    for (const TableDef &t : schemaTables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    // An unknown name is a normal answer here, not an error, so callers must test for null.
    return nullptr;
}

QString secretOwnerColumn(SecretOwner owner) {
    switch (owner) {
    case SecretOwner::Company:
        return QStringLiteral("COD_EMPR");
    case SecretOwner::User:
        return QStringLiteral("COD_USUA");
    // A column without a secret has no owner column, and the result is an empty string.
    case SecretOwner::None:
        break;
    }
    return {};
}

namespace {

// Read from the catalogue rather than QSqlDatabase::tables(), which answers an empty list when the
// engine is busy and would make a locked database look like one without tables.
struct Catalogue {
    // Names as the database reports them, which may differ in case from the definitions.
    QStringList tables;
    QStringList indexes;

    // Case must be ignored because the CREATE statements use unquoted names, which PostgreSQL
    // folds to lower case: GN_EMPRE is reported back as gn_empre. An exact comparison would call
    // that table missing each time.
    static bool holds(const QStringList &names, const QString &name) {
        return names.contains(name, Qt::CaseInsensitive);
    }
};

// Both queries return the same two columns, a name and a flag that is 1 for an index and 0 for a
// table, so one loop can read either engine's answer. On PostgreSQL only the current schema is
// looked at, the one where unqualified CREATE statements put their tables.
Catalogue readCatalogue(Database &database) {
    const QString sql =
        database.isSqlite()
            ? QStringLiteral("SELECT name, type = 'index' FROM sqlite_master WHERE type IN ('table', 'index')")
            : QStringLiteral("SELECT table_name, 0 FROM information_schema.tables WHERE table_schema = "
                             "current_schema() UNION ALL SELECT indexname, 1 FROM pg_indexes WHERE schemaname = "
                             "current_schema()");
    QSqlQuery query = database.run(sql, {}, QStringLiteral("Cannot read the list of tables"));
    Catalogue catalogue;
    // The indexes that the engines make for primary keys are listed as well. They do no harm,
    // since only names formed by indexName() are looked up.
    while (query.next())
        (query.value(1).toInt() ? catalogue.indexes : catalogue.tables).append(query.value(0).toString());
    return catalogue;
}

// Compares tables only; a missing index does not show here but in missingStatements().
QList<const TableDef *> missingTables(const Catalogue &catalogue) {
    QList<const TableDef *> missing;
    for (const TableDef &t : schemaTables()) {
        if (!Catalogue::holds(catalogue.tables, t.name))
            missing.append(&t);
    }
    return missing;
}

// Gives, for example, AS_APLIC_FEC_APLI. The same function serves the lookup and the CREATE INDEX
// statement, so changing the pattern would make existing indexes look missing and build them again
// under the new name.
QString indexName(const TableDef &table, const QString &column) {
    return table.name + QLatin1Char('_') + column;
}

// For GN_DDIGI the text begins "CREATE TABLE IF NOT EXISTS GN_DDIGI (COD_PROG VARCHAR(20) NOT
// NULL, COD_VARI CHAR(8) NOT NULL, ACT_USUA VARCHAR(8)" and ends "PRIMARY KEY (COD_PROG,
// COD_VARI))". The names are joined in unquoted, so they must be plain identifiers from the
// definitions.
QString createTableStatement(const TableDef &table, bool postgres) {
    QStringList parts;
    for (const ColumnDef &c : table.columns)
        parts.append(c.field.name + QLatin1Char(' ') + sqlType(c, postgres) +
                     (c.field.required ? QStringLiteral(" NOT NULL") : QString()));
    // Each definition needs at least one key column, because an empty PRIMARY KEY () is not valid
    // SQL.
    parts.append(QStringLiteral("PRIMARY KEY (") + table.keyColumns().join(QStringLiteral(", ")) + QLatin1Char(')'));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table.name + QStringLiteral(" (") +
           parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Works from the catalogue it is given and runs nothing itself, so the result is only as fresh as
// that reading. An empty list means that nothing is lacking.
QStringList missingStatements(const Catalogue &catalogue, bool postgres) {
    QStringList statements;
    for (const TableDef &t : schemaTables()) {
        const bool tableMissing = !Catalogue::holds(catalogue.tables, t.name);
        if (tableMissing)
            statements.append(createTableStatement(t, postgres));
        for (const QString &column : t.indexed) {
            // A missing table needs its indexes too, whatever the catalogue says. For an existing
            // AS_APLIC without its index, only the CREATE INDEX statement is added.
            if (tableMissing || !Catalogue::holds(catalogue.indexes, indexName(t, column)))
                statements.append(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                      .arg(indexName(t, column), t.name, column));
        }
    }
    return statements;
}

// A server's own value, the same for every server of any version that takes the lock.
constexpr qint64 SchemaLockKey = 0x717A'5343'4845'4D41; // "qzSCHEMA"

} // namespace

// Any database that is not SQLite is treated as PostgreSQL, here and in the catalogue query.
QStringList missingSchemaStatements(Database &database) {
    return missingStatements(readCatalogue(database), !database.isSqlite());
}

// Must be called inside an open transaction: the lock belongs to the transaction, and without one
// it would be released as soon as the SELECT ended.
void lockSchema(Database &database) {
    if (!database.isSqlite())
        database.run(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {SchemaLockKey},
                     QStringLiteral("Cannot take the lock of the database's tables"));
}

void createSchema(Database &database) {
    // Comes before the lock so that the lock lasts until the commit or rollback. Both engines can
    // undo CREATE statements, so a failure halfway leaves no partial set of tables.
    database.begin();
    try {
        lockSchema(database);
        // Read again under the lock: another server may have made them while this one waited.
        for (const QString &statement : missingSchemaStatements(database))
            database.execute(statement);
        // Ends the transaction and with it the lock, so a server waiting in lockSchema() goes on
        // only once the new tables can be seen.
        database.commit();
    } catch (const DatabaseError &error) {
        // Undone before the error is passed on, so that the connection is not left inside a failed
        // transaction. The new error keeps the driver's message behind a text that says what was
        // being done.
        database.rollback();
        throw DatabaseError(QStringLiteral("Cannot create the database tables: ") + error.message());
    } catch (...) {
        database.rollback();
        // Errors of other kinds go on unchanged.
        throw;
    }
}

// Looks at the tables only, internal ones included: a database that lacks just an index still
// counts as complete.
bool hasSchema(Database &database) {
    return missingTables(readCatalogue(database)).isEmpty();
}

// An empty or partly made database is left alone: if even one table that is not internal is
// missing, such as gn_usuar, nothing is created here.
void createMissingInternalTables(Database &database) {
    const Catalogue catalogue = readCatalogue(database);
    const QList<const TableDef *> missing = missingTables(catalogue);
    // Also true when no table is missing, since all_of accepts an empty list. That lets a database
    // with all its tables but without an index pass on to the next test.
    const bool onlyInternal =
        std::all_of(missing.begin(), missing.end(), [](const TableDef *table) { return table->internal; });
    // This check uses a reading made without the lock, which is enough to decide whether to go on.
    // createSchema() reads the catalogue again under the lock, so a table made in the meantime is
    // not created twice.
    if (onlyInternal && !missingStatements(catalogue, !database.isSqlite()).isEmpty())
        createSchema(database);
}

} // namespace quenza::appserver
