/*
 * Runs client queries and commands, and writes client changes back to a provider's main table. A
 * query goes through prepare, which refuses forbidden statements, then through a ClientLimits
 * scope into readRows, which builds the packet and opens sealed values the session may read.
 * Changes take another way: apply turns a delta record into at most one INSERT, UPDATE or DELETE
 * on m_database, inside a transaction with a savepoint per record, sealing secret columns as it
 * goes. refresh reads rows again by key over the same path as queries. The schema index decides
 * which names are tables, reserved or secret.
 */
#include "appserver/DataAccess.h"

#include "appserver/Database.h"
#include "appserver/Schema.h"
#include "appserver/SecretBox.h"
#include "appserver/Session.h"
#include "appserver/SqlText.h"
#include "appserver/SqliteRows.h"
#include "platform/Errors.h"
#include "platform/IsoDateTime.h"
#include "platform/Variant.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace quenza::appserver {

namespace {

using dataset::DataPacket;
using dataset::Delta;
using dataset::DeltaRecord;
using dataset::FieldDef;
using dataset::FieldType;
using dataset::UpdateError;
using dataset::UpdateKind;

DatabaseError refused(const QString &why) {
    return DatabaseError(QStringLiteral("Sentencia SQL rechazada: ") + why);
}

// The schema's tables and secret columns by case-folded name (as QString's case-insensitive
// comparison matches them): every client text and every result column is looked up here, and a
// scan of the schema per name cost more than the query itself.
struct SchemaIndex {
    // The pointers lead into what schemaTables() returns, so those definitions have to stay in
    // place as long as the index, which lasts until the program ends.
    QHash<QString, const TableDef *> tables;
    QSet<QString> secretColumns;
};

const SchemaIndex &schemaIndex() {
    static const SchemaIndex index = [] {
        SchemaIndex built;
        for (const TableDef &table : schemaTables()) {
            // The first table of a name wins, as findTable finds it.
            if (const QString key = table.name.toCaseFolded(); !built.tables.contains(key))
                built.tables.insert(key, &table);
            for (const ColumnDef &column : table.columns) {
                if (column.secret != SecretOwner::None)
                    built.secretColumns.insert(column.field.name.toCaseFolded());
            }
        }
        return built;
    }();
    return index;
}

const TableDef *tableNamed(const QString &name) {
    return schemaIndex().tables.value(name.toCaseFolded());
}

bool isSecretColumn(const QString &name) {
    return schemaIndex().secretColumns.contains(name.toCaseFolded());
}

// Looks at the words of a statement instead of parsing it, so a refusal can rest on a word that is
// not used as a table or column. Both lists are compared case-sensitively and need verb() and
// names() to deliver upper-case words.
void checkAllowed(const SqlStatement &statement) {
    static const QStringList writingVerbs{QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("MERGE"),
                                          QStringLiteral("REPLACE"), QStringLiteral("UPSERT")};
    // Ways to run a statement built from text at run time, which would hide the tables it reads.
    static const QStringList dynamicSql{QStringLiteral("DO"),
                                        QStringLiteral("EXECUTE"),
                                        QStringLiteral("PREPARE"),
                                        QStringLiteral("QUERY_TO_XML"),
                                        QStringLiteral("QUERY_TO_XMLSCHEMA"),
                                        QStringLiteral("QUERY_TO_XML_AND_XMLSCHEMA")};
    if (dynamicSql.contains(statement.verb()))
        throw refused(QStringLiteral("no se admite ") + statement.verb());
    // A write may also sit inside a WITH clause, so every word counts, not only the first.
    const bool writes = std::any_of(writingVerbs.begin(), writingVerbs.end(),
                                    [&](const QString &verb) { return statement.names().contains(verb); });
    for (const QString &name : statement.names()) {
        // DO is let through after the first word because `ON CONFLICT DO NOTHING` also contains
        // it; as the verb it was refused above.
        if (dynamicSql.contains(name) && name != QLatin1String("DO"))
            throw refused(QStringLiteral("no se admite ") + name);
        const TableDef *table = tableNamed(name);
        if (table && table->internal)
            throw refused(QStringLiteral("la tabla %1 es reservada del servidor").arg(name));
        // Any mention counts in a writing statement, even in its WHERE clause, since text written
        // this way would not pass through sealedIfSecret. A SELECT may name the column, and
        // readRows then passes the value through revealed.
        if (writes && isSecretColumn(name))
            throw refused(
                QStringLiteral("la columna %1 solo se escribe aplicando los cambios del proveedor").arg(name));
    }
}

// Gives the values in the order of the placeholders, not of the parameters: placeholders B, A with
// parameters A = 1, B = 2 give 2, 1. A name listed twice gets its value twice, and parameters the
// statement does not use are ignored.
QVariantList boundValues(const SqlStatement &statement, const QList<dataset::Param> &params) {
    QVariantList values;
    for (const QString &placeholder : statement.placeholders()) {
        const auto param = std::find_if(params.begin(), params.end(), [&](const dataset::Param &p) {
            return p.name.compare(placeholder, Qt::CaseInsensitive) == 0;
        });
        if (param == params.end())
            throw DatabaseError(QStringLiteral("Falta el valor del parámetro ") + placeholder);
        values.append(param->value);
    }
    return values;
}

// The schema's definition of a result column: from the key table first, then from the tables the
// statement names, in order.
const ColumnDef *schemaColumn(const QString &name, const QStringList &tables) {
    for (const QString &tableName : tables) {
        // Words that are not tables are skipped, so the caller may pass all names of a statement.
        // Internal tables give no definition.
        if (const TableDef *t = tableNamed(tableName); t && !t->internal) {
            if (const ColumnDef *c = t->column(name))
                return c;
        }
    }
    return nullptr;
}

FieldType inferredType(int typeId) {
    switch (typeId) {
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
        return FieldType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::LargeInt;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

QDateTime toDateTime(const QVariant &raw) {
    if (raw.typeId() == QMetaType::QDateTime)
        return raw.toDateTime();
    if (raw.typeId() == QMetaType::QDate)
        return raw.toDate().startOfDay();
    QString text = raw.toString().trimmed();
    // Turns "2024-03-01 10:20:30" into "2024-03-01T10:20:30" before parsing. A plain date has 10
    // characters, so position 10 must not be read without the size test.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    const QDateTime value = isodate::parse(text);
    if (!value.isValid())
        throw ConversionError(QStringLiteral("'%1' is not a valid date and time").arg(raw.toString()));
    return value;
}

// Fixed-length text comes padded with blanks.
QString withoutTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

// Callers sort out nulls first: a null passed in here would come back as 0, false or empty text
// for most kinds and could no longer be told from a real value.
QVariant toFieldValue(FieldType type, const QVariant &raw) {
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        return raw.typeId() == QMetaType::QString ? raw : QVariant(raw.toString());
    case FieldType::FixedString:
        return withoutTrailingBlanks(raw.toString());
    case FieldType::SmallInt:
        return QVariant::fromValue(qint16(raw.toInt()));
    case FieldType::Integer:
        return int(raw.toLongLong());
    case FieldType::LargeInt:
        return raw.toLongLong();
    case FieldType::Float:
        return raw.toDouble();
    case FieldType::DateTime:
        return toDateTime(raw);
    case FieldType::Blob:
        return raw.toByteArray();
    case FieldType::Boolean:
        return raw.toBool();
    }
    return raw;
}

// A Qt Sql query read as SqliteRows is (PostgreSQL's rows come through Qt Sql).
class QueryRows {
public:
    // The query must have run already, as its record is copied here, and must outlive this object.
    // The methods are those readRows calls, so SqliteRows and this class can take each other's
    // place.
    explicit QueryRows(QSqlQuery &query)
        : m_query(query)
        , m_record(query.record()) {}
    int columnCount() const { return m_record.count(); }
    QString columnName(int column) const { return m_record.fieldName(column); }
    QMetaType columnType(int column) const { return m_record.field(column).metaType(); }
    bool next() { return m_query.next(); }
    bool isNull(int column) const { return m_query.isNull(column); }
    QVariant value(int column) const { return m_query.value(column); }

private:
    QSqlQuery &m_query;
    QSqlRecord m_record;
};

QVariant fieldValue(const QueryRows &rows, int column, FieldType type) {
    return toFieldValue(type, rows.value(column));
}

// The common kinds straight from the engine's value; anything else as Qt Sql would read it.
QVariant fieldValue(const SqliteRows &rows, int column, FieldType type) {
    // SQLite can store a value of any type in most columns, so each shortcut first tests how this
    // one is stored. An integer field holding the text '12' fails the test and reaches
    // toFieldValue, which gives 12. A date that parseStored cannot read also goes there, and
    // raises when toDateTime cannot read it either.
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        if (rows.isText(column))
            return rows.text(column);
        break;
    case FieldType::FixedString:
        if (rows.isText(column))
            return withoutTrailingBlanks(rows.text(column));
        break;
    case FieldType::SmallInt:
        if (rows.isInteger(column))
            return QVariant::fromValue(qint16(int(rows.integer(column))));
        break;
    case FieldType::Integer:
        if (rows.isInteger(column))
            return int(rows.integer(column));
        break;
    case FieldType::LargeInt:
        if (rows.isInteger(column))
            return rows.integer(column);
        break;
    case FieldType::DateTime:
        if (rows.isText(column)) {
            if (QDateTime value = isodate::parseStored(rows.utf8(column)); value.isValid())
                return value;
        }
        break;
    default:
        break;
    }
    return toFieldValue(type, rows.value(column));
}

QString truncated(const QString &text, int size) {
    return size > 0 ? text.left(size) : text;
}

// What one delta record turns into, column by column.
struct ApplyContext {
    Database &database;
    const SecretBox &secrets;
    const Session &session;
    const TableDef &table;
    QList<const ColumnDef *> columns; // per delta field; nullptr for fields the table lacks
    QList<qsizetype> keyFields;       // delta field index of each key column
    qsizetype companyField = -1;      // delta field index of the company column, when scoped
};

// With preferNew the result is the field as it will be after the change: the new value if the
// client sent one, otherwise the old. Without it, the result is the value the row had before. An
// index past the end of the old values yields an invalid QVariant instead of an out-of-range read.
QVariant fieldValue(const DeltaRecord &record, qsizetype field, bool preferNew) {
    if (preferNew && field < record.newValues.size() && !variant::isUnassigned(record.newValues.at(field)))
        return record.newValues.at(field);
    return field < record.oldValues.size() ? record.oldValues.at(field) : QVariant();
}

// Seals a secret value for the company or user that the same record names as its owner. Empty
// values stay as they are and need no owner. The owner can be told from the sealed text, where
// revealed finds it again through SecretBox::ownerOf.
QVariant sealedIfSecret(const ApplyContext &context, const ColumnDef &column, const DeltaRecord &record,
                        const QVariant &value) {
    if (column.secret == SecretOwner::None || variant::isEmpty(value) || variant::toText(value).isEmpty())
        return value;
    const QString ownerColumn = secretOwnerColumn(column.secret);
    // The distance from the beginning is the field index, and equals the list's size when the
    // delta lacks the owner column.
    const qsizetype ownerField = std::find_if(context.columns.begin(), context.columns.end(),
                                              [&](const ColumnDef *c) { return c && c->field.name == ownerColumn; }) -
                                 context.columns.begin();
    // The new owner is preferred: a record that moves a row from company 1 to 2 and sets the
    // secret seals it for 2.
    const QVariant ownerValue = ownerField < context.columns.size() ? fieldValue(record, ownerField, true) : QVariant();
    if (variant::isEmpty(ownerValue))
        throw DatabaseError(
            QStringLiteral("La columna %1 necesita %2 para guardarse").arg(column.field.name, ownerColumn));
    const QString owner = column.secret == SecretOwner::Company
                              ? Session::companyOwner(variant::toInt(ownerValue))
                              : Session::userOwner(variant::toText(ownerValue));
    if (!context.session.mayReadSecretsOf(owner))
        throw DatabaseError(QStringLiteral("El usuario %1 no tiene permiso para guardar %2 de %3")
                                .arg(context.session.user(), column.field.name, variant::toText(ownerValue)));
    return context.secrets.seal(variant::toText(value), owner);
}

// Audit columns the client left out are filled with the session's user and the server's time.
void addAudit(const ApplyContext &context, QStringList &names, QVariantList &values, const QString &state) {
    // The user is cut to 8 characters: ADMINISTRATOR is stored as ADMINIST.
    const QList<std::pair<QString, QVariant>> audit{{QStringLiteral("ACT_USUA"), truncated(context.session.user(), 8)},
                                                    {QStringLiteral("ACT_HORA"), QDateTime::currentDateTime()},
                                                    {QStringLiteral("ACT_ESTA"), state}};
    for (const auto &[name, value] : audit) {
        if (!context.table.column(name))
            continue;
        const qsizetype at = names.indexOf(name);
        if (at < 0) {
            names.append(name);
            values.append(value);
        } else if (variant::isEmpty(values.at(at))) {
            values[at] = value;
        }
    }
}

void requireOneRow(const QSqlQuery &query) {
    // The update or delete went by key, so zero rows means that no row has that key. The exception
    // makes apply undo and report this record alone.
    if (query.numRowsAffected() == 0)
        throw DatabaseError(QStringLiteral("El registro no existe o fue modificado por otro usuario."));
}

// Appends its values to those already in the list, so the condition must come after the other
// placeholders of the statement. The old values are used: when a change turns key 5 into 7, the
// row is still stored under 5.
QString keyCondition(const ApplyContext &context, const DeltaRecord &record, QVariantList &values) {
    QStringList parts;
    for (const qsizetype field : context.keyFields) {
        parts.append(context.columns.at(field)->field.name + QStringLiteral(" = ?"));
        values.append(fieldValue(record, field, false));
    }
    return parts.join(QStringLiteral(" AND "));
}

// The row's company before and after the change must both be one of the session's.
void requireCompanyRights(const ApplyContext &context, const DeltaRecord &record) {
    if (context.companyField < 0)
        return;
    // An insert has no former company and a delete no later one; a change is checked for both, so
    // moving a row from company 1 to 2 needs rights on 1 and 2.
    QVariantList companies;
    if (record.kind != UpdateKind::Insert)
        companies.append(fieldValue(record, context.companyField, false));
    if (record.kind != UpdateKind::Delete)
        companies.append(fieldValue(record, context.companyField, true));
    for (const QVariant &company : std::as_const(companies)) {
        if (variant::isEmpty(company) || !context.session.hasCompany(variant::toInt(company)))
            throw DatabaseError(QStringLiteral("El usuario %1 no tiene derechos sobre la empresa %2 de %3")
                                    .arg(context.session.user(), variant::toText(company), context.table.name));
    }
}

void applyRecord(const ApplyContext &context, const DeltaRecord &record) {
    requireCompanyRights(context, record);
    QStringList names;
    QVariantList values;
    if (record.kind != UpdateKind::Delete) {
        for (qsizetype field = 0; field < context.columns.size(); ++field) {
            const ColumnDef *column = context.columns.at(field);
            // Fields the client did not assign stay out of the statement, so an update leaves
            // those columns alone and an insert leaves them to the database. Fields foreign to the
            // table are skipped too.
            if (!column || field >= record.newValues.size() || variant::isUnassigned(record.newValues.at(field)))
                continue;
            names.append(column->field.name);
            values.append(sealedIfSecret(context, *column, record, record.newValues.at(field)));
        }
    }
    const QString &table = context.table.name;
    switch (record.kind) {
    case UpdateKind::Insert: {
        addAudit(context, names, values, QStringLiteral("A"));
        const QStringList marks(names.size(), QStringLiteral("?"));
        context.database.run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                             values);
        break;
    }
    case UpdateKind::Modify: {
        // Without this return the UPDATE would have nothing of the client's to set. It comes
        // before the audit columns are added, so an empty change leaves no mark on the row.
        if (names.isEmpty())
            return;
        // A client that sends either the time or the state does its own audit, so nothing is
        // filled in then, not even ACT_USUA.
        if (!names.contains(QStringLiteral("ACT_HORA")) && !names.contains(QStringLiteral("ACT_ESTA")))
            addAudit(context, names, values, QStringLiteral("M"));
        QStringList assignments;
        for (const QString &name : std::as_const(names))
            assignments.append(name + QStringLiteral(" = ?"));
        // Must run before the statement does, since it adds the key values behind the assignment
        // values.
        const QString where = keyCondition(context, record, values);
        requireOneRow(context.database.run(
            QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, assignments.join(QStringLiteral(", ")), where),
            values));
        break;
    }
    case UpdateKind::Delete: {
        const QString where = keyCondition(context, record, values);
        requireOneRow(context.database.run(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where), values));
        break;
    }
    }
}

const TableDef &mainTableOf(const ProviderDef &provider) {
    const TableDef *table = provider.mainTable.isEmpty() ? nullptr : tableNamed(provider.mainTable);
    if (!table)
        throw DatabaseError(
            QStringLiteral("El proveedor %1 no tiene tabla principal para aplicar cambios").arg(provider.name));
    return *table;
}

const TableDef &writableTableOf(const ProviderDef &provider) {
    const TableDef &table = mainTableOf(provider);
    if (table.internal || table.adminWritten)
        throw DatabaseError(QStringLiteral("La tabla %1 solo se cambia con las órdenes de administración del servidor")
                                .arg(table.name));
    return table;
}

} // namespace

DataAccess::DataAccess(Database &database, ClientLimits &limits, const SecretBox &secrets, const Session &session)
    : m_database(database)
    , m_limits(limits)
    , m_secrets(secrets)
    , m_session(session) {}

SqlStatement DataAccess::prepare(const ProviderDef &provider, const QString &commandText) const {
    // The client's text wins over the provider's own, and both go through checkAllowed.
    const QString text = commandText.trimmed().isEmpty() ? provider.statement : commandText;
    if (text.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("El proveedor %1 necesita un texto de consulta").arg(provider.name));
    SqlStatement statement = SqlStatement::prepare(text);
    checkAllowed(statement);
    return statement;
}

DataPacket DataAccess::fetch(const ProviderDef &provider, const QString &commandText,
                             const QList<dataset::Param> &params, int count) {
    const SqlStatement statement = prepare(provider, commandText);
    if (!statement.returnsRows())
        throw DatabaseError(QStringLiteral("La sentencia no devuelve registros: ") + statement.verb());
    // The main table goes first because schemaColumn takes the first match: a column that two
    // tables share gets the main table's definition.
    QStringList tables = statement.names();
    if (!provider.mainTable.isEmpty())
        tables.prepend(provider.mainTable);
    ClientLimits::Scope scope(m_limits, m_session);
    return read(scope, statement.text(), boundValues(statement, params), tables, provider.mainTable, count);
}

DataPacket DataAccess::read(ClientLimits::Scope &scope, const QString &sql, const QVariantList &values,
                            const QStringList &tables, const QString &keyTable, int count) {
    const QString context = QStringLiteral("Error al consultar");
    Database &connection = scope.connection();
    // SQLite rows come straight from the engine and others through Qt Sql, but both end in
    // readRows, which copies every row it takes into the packet before the scope can end.
    if (connection.isSqlite()) {
        SqliteRows rows(connection, sql, values, context);
        return readRows(rows, tables, keyTable, count);
    }
    QSqlQuery &query = scope.run(sql, values, context);
    QueryRows rows(query);
    return readRows(rows, tables, keyTable, count);
}

template <typename Rows>
DataPacket DataAccess::readRows(Rows &rows, const QStringList &tables, const QString &keyTable, int count) const {
    const int columns = rows.columnCount();
    DataPacket packet;
    packet.fields.reserve(columns);
    // Columns the schema knows are turned into their field's kind as they are read; the others
    // take the kind of the values read, so they are converted once every row is in.
    QList<int> inferred;
    QList<int> typeIds;
    const TableDef *key = tableNamed(keyTable);
    for (int i = 0; i < columns; ++i) {
        FieldDef field;
        field.name = rows.columnName(i).toUpper();
        if (const ColumnDef *column = schemaColumn(field.name, tables)) {
            field = column->field;
            // A field stays a key only when its definition is the key table's own, compared by
            // address. The key column of a joined table is therefore no key here, and when
            // keyTable names no known table, no field is.
            field.key = field.key && key && key->column(field.name) == column;
        } else {
            inferred.append(i);
        }
        typeIds.append(rows.columnType(i).id());
        packet.fields.append(field);
    }
    QList<bool> secret;
    for (const FieldDef &field : std::as_const(packet.fields))
        secret.append(isSecretColumn(field.name));
    QList<bool> known(columns, true);
    for (const int i : std::as_const(inferred))
        known[i] = false;

    // The count is tested before next(), so no row beyond the limit is fetched. A negative count
    // means no limit; 0 gives the fields without rows, which refresh uses.
    while ((count < 0 || packet.rows.size() < count) && rows.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            if (rows.isNull(i)) {
                row.append(variant::null());
            } else if (!known.at(i)) {
                row.append(rows.value(i));
            } else {
                QVariant value = fieldValue(rows, i, packet.fields.at(i).type);
                row.append(secret.at(i) ? revealed(value) : std::move(value));
            }
        }
        packet.rows.append(std::move(row));
    }

    // The first non-null value decides the kind of the column, and the later ones are converted to
    // it. With NULL, 3 and 4 read as long long, the field becomes a LargeInt. The driver's column
    // type serves when there is no such value.
    for (const int i : std::as_const(inferred)) {
        FieldDef &field = packet.fields[i];
        int typeId = typeIds.at(i);
        for (const QVariantList &row : std::as_const(packet.rows)) {
            if (!variant::isNull(row.at(i))) {
                typeId = row.at(i).typeId();
                break;
            }
        }
        field.type = inferredType(typeId);
        if (field.type == FieldType::String) {
            // Text up to 255 characters stays a String of size 255, even when the longest has 3;
            // one value of 300 makes the whole column a Memo with size 0.
            qsizetype longest = 1;
            for (const QVariantList &row : std::as_const(packet.rows))
                longest = qMax(longest, row.at(i).toString().size());
            field.size = longest <= 255 ? 255 : 0;
            if (longest > 255)
                field.type = FieldType::Memo;
        }
        for (QVariantList &row : packet.rows) {
            QVariant &value = row[i];
            if (variant::isNull(value))
                continue;
            value = toFieldValue(field.type, value);
            if (secret.at(i))
                value = revealed(value);
        }
    }
    return packet;
}

QVariant DataAccess::revealed(const QVariant &value) const {
    // Unsealed text passes as it is. A sealed value the session has no right to becomes null
    // instead of an error, so the rest of the row still arrives.
    if (!SecretBox::isSealed(value.toString()))
        return value;
    if (!m_session.mayReadSecretsOf(SecretBox::ownerOf(value.toString())))
        return variant::null();
    try {
        return m_secrets.open(value.toString());
    } catch (const Error &) {
        // A secret that no longer authenticates (altered in the database) reads as unknown rather
        // than making the whole row unreadable.
        return variant::null();
    }
}

void DataAccess::execute(const ProviderDef &provider, const QString &commandText, const QList<dataset::Param> &params) {
    const SqlStatement statement = prepare(provider, commandText);
    ClientLimits::Scope scope(m_limits, m_session);
    scope.run(statement.text(), boundValues(statement, params), QStringLiteral("Error al ejecutar"));
}

QList<UpdateError> DataAccess::apply(const ProviderDef &provider, const Delta &delta, int maxErrors,
                                     const ApplySteps &steps) {
    m_session.requireSignOn();
    const TableDef &table = writableTableOf(provider);
    ApplyContext context{m_database, m_secrets, m_session, table, {}, {}};
    // One entry per delta field, in the same order, so an index found here also serves the values
    // of a record.
    for (const FieldDef &field : delta.fields)
        context.columns.append(table.column(field.name));
    // The company and key columns are required once for the whole delta, so a packet without them
    // fails before a transaction starts and not once per record.
    if (table.companyScoped()) {
        context.companyField =
            std::find_if(context.columns.begin(), context.columns.end(),
                         [](const ColumnDef *c) { return c && c->field.name == TableDef::CompanyColumn; }) -
            context.columns.begin();
        if (context.companyField == context.columns.size())
            throw DatabaseError(
                QStringLiteral("Los cambios para %1 no traen la columna %2").arg(table.name, TableDef::CompanyColumn));
    }
    for (const QString &key : table.keyColumns()) {
        const qsizetype at = std::find_if(context.columns.begin(), context.columns.end(),
                                          [&](const ColumnDef *c) { return c && c->field.name == key; }) -
                             context.columns.begin();
        if (at == context.columns.size())
            throw DatabaseError(
                QStringLiteral("Los cambios para %1 no traen la columna clave %2").arg(table.name, key));
        context.keyFields.append(at);
    }

    QList<UpdateError> errors;
    m_database.begin();
    try {
        // A step that answers false calls the whole application off; the list returned then is
        // empty although no record was written.
        if (steps.begun && !steps.begun()) {
            m_database.rollback();
            return errors;
        }
        for (qsizetype i = 0; i < delta.records.size(); ++i) {
            // The savepoint confines a failure to its record. PostgreSQL refuses further
            // statements after an error until a rollback, so without it one refused record would
            // spoil the others.
            m_database.execute(QStringLiteral("SAVEPOINT quenza_record"));
            try {
                applyRecord(context, delta.records.at(i));
            } catch (const Error &error) {
                m_database.execute(QStringLiteral("ROLLBACK TO SAVEPOINT quenza_record"));
                errors.append({int(i), error.message(), 1});
            }
            // Needed after a failure as well, because ROLLBACK TO leaves the savepoint in place.
            m_database.execute(QStringLiteral("RELEASE SAVEPOINT quenza_record"));
            // With maxErrors 0 the first error stops the loop, with 2 the third does, and a
            // negative number lets it run to the end.
            if (maxErrors >= 0 && errors.size() > maxErrors)
                break;
        }
        if (maxErrors < 0 || errors.size() <= maxErrors) {
            // Still inside the transaction: if this step raises, the changes are undone with it.
            if (steps.beforeCommit)
                steps.beforeCommit(errors);
            m_database.commit();
            return errors;
        }
        m_database.rollback();
    } catch (...) {
        // Reached by failures outside a single record, such as the savepoint, a step or the
        // commit, and by exceptions not derived from Error.
        m_database.rollback();
        throw;
    }
    // Everything was undone: every other record comes back too, so the client keeps it pending
    // instead of taking it for applied.
    QList<UpdateError> all;
    // With 5 records, maxErrors 0 and a failure at index 2, the result has 5 entries: index 2 with
    // its own message and the rest, tried or not, with the general one.
    for (qsizetype i = 0; i < delta.records.size(); ++i) {
        const auto refused =
            std::find_if(errors.begin(), errors.end(), [i](const UpdateError &e) { return e.recordIndex == i; });
        all.append(refused != errors.end()
                       ? *refused
                       : UpdateError{int(i),
                                     QStringLiteral("Cambio no aplicado: se deshizo la aplicación por superar el "
                                                    "máximo de errores."),
                                     0});
    }
    return all;
}

DataPacket DataAccess::refresh(const ProviderDef &provider, const DataPacket &rows) {
    const TableDef &table = mainTableOf(provider);
    const QStringList keys = table.keyColumns();
    QList<qsizetype> keyFields;
    for (const QString &key : keys) {
        // The names come from the client's packet, so case does not matter here; the index found
        // is good for every row of the packet.
        const qsizetype at =
            std::find_if(rows.fields.begin(), rows.fields.end(),
                         [&](const FieldDef &f) { return f.name.compare(key, Qt::CaseInsensitive) == 0; }) -
            rows.fields.begin();
        if (at == rows.fields.size())
            throw DatabaseError(
                QStringLiteral("Los registros para %1 no traen la columna clave %2").arg(table.name, key));
        keyFields.append(at);
    }
    QStringList conditions;
    for (const QString &key : keys)
        conditions.append(key + QStringLiteral(" = ?"));
    const QString sql =
        QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table.name, conditions.join(QStringLiteral(" AND ")));
    // The rows are read on the client's terms: a session refreshes only rows it may read.
    ClientLimits::Scope scope(m_limits, m_session);
    DataPacket result;
    for (const QVariantList &row : rows.rows) {
        QVariantList values;
        for (const qsizetype field : std::as_const(keyFields))
            values.append(row.value(field));
        // One query per row, by its key. A row deleted meanwhile adds nothing, so the result can
        // be shorter than the input and its positions need not match.
        DataPacket current = read(scope, sql, values, {table.name}, table.name, -1);
        result.fields = current.fields;
        result.rows.append(current.rows);
    }
    // Without input rows no query has run yet; this one has null keys and a count of 0 and serves
    // to learn the fields.
    if (result.fields.isEmpty())
        result.fields = read(scope, sql, QVariantList(keys.size()), {table.name}, table.name, 0).fields;
    return result;
}

} // namespace quenza::appserver
