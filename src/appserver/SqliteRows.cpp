/*
 * Runs one prepared SELECT through the SQLite C API on the connection that Qt Sql already holds
 * open. The constructor does everything that can be refused early: it prepares, checks, binds and
 * takes the first step, so a live object always has a statement and a known state. From there
 * next() moves the cursor and the readers look at whatever row it stands on. The connection is
 * borrowed and the statement owned, so an object must go before its database connection closes.
 */
#include "appserver/SqliteRows.h"

#include "appserver/Database.h"
#include "platform/Errors.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <cstring>

namespace quenza::appserver {

namespace {

// The variant's type name is checked before its storage is read as a pointer; with another driver
// the cast below would read something that is no sqlite3 handle.
sqlite3 *connectionOf(Database &database) {
    const QVariant handle = database.handle().driver()->handle();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("The SQLite driver gives no connection handle"));
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    if (!connection)
        throw DatabaseError(QStringLiteral("The SQLite connection is not open"));
    return connection;
}

// The type Qt Sql's SQLite driver gives a column declared with `declared`.
QMetaType declaredType(const char *declared) {
    // Names are compared whole, except that "numeric" may carry a size: NUMERIC(12,2) gives
    // Double, while VARCHAR(20) matches nothing and falls through to QString.
    const QString name = QString::fromUtf8(declared).toLower();
    if (name == QLatin1String("integer") || name == QLatin1String("int"))
        return QMetaType(QMetaType::Int);
    if (name == QLatin1String("double") || name == QLatin1String("float") || name == QLatin1String("real") ||
        name.startsWith(QLatin1String("numeric")))
        return QMetaType(QMetaType::Double);
    if (name == QLatin1String("blob"))
        return QMetaType(QMetaType::QByteArray);
    if (name == QLatin1String("boolean") || name == QLatin1String("bool"))
        return QMetaType(QMetaType::Bool);
    return QMetaType(QMetaType::QString);
}

} // namespace

SqliteRows::SqliteRows(Database &database, const QString &sql, const QVariantList &values, const QString &context)
    : m_connection(connectionOf(database))
    , m_context(context) {
    // Returns the exception instead of throwing it, so that each place can finalize the statement
    // first and then throw.
    const auto fail = [&](const QString &message) {
        return DatabaseError((m_context.isEmpty() ? QString() : m_context + QStringLiteral(": ")) + message);
    };
    const auto engineMessage = [&] { return QString::fromUtf8(sqlite3_errmsg(m_connection)); };
    const void *tail = nullptr;
    // The length is in bytes and counts the closing zero: "SELECT 1" has 8 characters, so (8 + 1)
    // * 2 = 18.
    if (sqlite3_prepare16_v2(m_connection, sql.constData(), int((sql.size() + 1) * sizeof(QChar)), &m_statement,
                             &tail) != SQLITE_OK) {
        // The message is copied before the finalize, because later calls on the connection may
        // replace the engine's text.
        const QString message = engineMessage();
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        throw fail(message);
    }
    const auto cleanUp = [&] {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    };
    if (!m_statement) {
        // A text of only blanks or comments prepares to nothing.
        throw fail(QStringLiteral("No query"));
    }
    // SQLite compiles the first statement only and leaves `tail` behind its semicolon. "SELECT 1;
    // " leaves a blank and passes, "SELECT 1; SELECT 2" is refused, and so is a comment after the
    // semicolon.
    if (tail && !QString(static_cast<const QChar *>(tail)).trimmed().isEmpty()) {
        cleanUp();
        throw fail(QStringLiteral("Unable to execute multiple statements at a time"));
    }
    // Checked up front, since SQLite would silently treat a parameter left unbound as NULL.
    if (sqlite3_bind_parameter_count(m_statement) != values.size()) {
        cleanUp();
        throw fail(QStringLiteral("Parameter count mismatch"));
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant value = database.bindable(values.at(i));
        // SQLite numbers parameters from 1, the list from 0.
        const int at = int(i) + 1;
        int result = SQLITE_OK;
        if (!value.isValid() || value.isNull()) {
            result = sqlite3_bind_null(m_statement, at);
        } else {
            switch (value.typeId()) {
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // SQLITE_TRANSIENT makes SQLite take its own copy; `bytes` is gone when this case
                // ends, long before the statement runs.
                result = sqlite3_bind_blob(m_statement, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::Int:
            case QMetaType::Bool:
                result = sqlite3_bind_int(m_statement, at, value.toInt());
                break;
            case QMetaType::Double:
                result = sqlite3_bind_double(m_statement, at, value.toDouble());
                break;
            case QMetaType::UInt:
            case QMetaType::LongLong:
                result = sqlite3_bind_int64(m_statement, at, value.toLongLong());
                break;
            case QMetaType::QDateTime: {
                // SQLite has no date type, so a time is stored as ISO text with milliseconds.
                const QString text = value.toDateTime().toString(Qt::ISODateWithMs);
                result = sqlite3_bind_text16(m_statement, at, text.constData(), int(text.size() * sizeof(QChar)),
                                             SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QString text = value.toString();
                // Every remaining type goes in as its text form. The length is again in bytes, two
                // for each QChar.
                result = sqlite3_bind_text16(m_statement, at, text.constData(), int(text.size() * sizeof(QChar)),
                                             SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (result != SQLITE_OK) {
            const QString message = engineMessage();
            cleanUp();
            throw fail(message);
        }
    }
    // Errors of the statement itself (a refused function, a failing trigger) show at its first step;
    // the destructor does not run for a constructor that throws, so the statement goes here.
    try {
        // With the first row already fetched, columnType() can look at its values before next() is
        // called.
        m_state = step();
    } catch (...) {
        cleanUp();
        throw;
    }
}

// Finalizing also ends a query that was not read to its last row.
SqliteRows::~SqliteRows() {
    sqlite3_finalize(m_statement);
}

int SqliteRows::step() {
    const int result = sqlite3_step(m_statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        // Copied before the reset, which ends the failed run.
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_connection));
        sqlite3_reset(m_statement);
        throw DatabaseError((m_context.isEmpty() ? QString() : m_context + QStringLiteral(": ")) + message);
    }
    return result;
}

// For two rows: the first call hands out the row the constructor fetched, the second steps to row
// two, the third steps to the end and gives false. Later calls return false without stepping,
// because a step after SQLITE_DONE would run the query again.
bool SqliteRows::next() {
    if (m_state != SQLITE_ROW)
        return false;
    if (!m_started) {
        m_started = true;
        return true;
    }
    m_state = step();
    return m_state == SQLITE_ROW;
}

int SqliteRows::columnCount() const {
    return sqlite3_column_count(m_statement);
}

QString SqliteRows::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(m_statement, column)).remove(QLatin1Char('"'));
}

// For an expression the answer depends on the row the cursor stands on, so ask before the second
// next(). With no row the type is invalid.
QMetaType SqliteRows::columnType(int column) const {
    if (const char *declared = sqlite3_column_decltype(m_statement, column); declared && *declared)
        return declaredType(declared);
    // Without a declared type (an expression), Qt Sql takes the kind of the first row's value.
    switch (m_state == SQLITE_ROW ? sqlite3_column_type(m_statement, column) : SQLITE_NULL) {
    case SQLITE_INTEGER:
        return QMetaType(QMetaType::Int);
    case SQLITE_FLOAT:
        return QMetaType(QMetaType::Double);
    case SQLITE_BLOB:
        return QMetaType(QMetaType::QByteArray);
    case SQLITE_TEXT:
        return QMetaType(QMetaType::QString);
    default:
        return {};
    }
}

// The type questions hold for the value as stored: ask them before text() or utf8() converts it,
// after which SQLite leaves the type undefined.
bool SqliteRows::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

bool SqliteRows::isText(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_TEXT;
}

bool SqliteRows::isInteger(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_INTEGER;
}

QByteArrayView SqliteRows::utf8(int column) const {
    // The text is fetched first, as that call may convert the value to UTF-8; only then does the
    // byte count belong to it.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return {bytes, sqlite3_column_bytes(m_statement, column)};
}

QString SqliteRows::text(int column) const {
    return QString::fromUtf8(utf8(column));
}

// SQLite converts when the value is no integer; a NULL reads as 0, so isNull() must tell the two
// apart.
qint64 SqliteRows::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

QVariant SqliteRows::value(int column) const {
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    case SQLITE_INTEGER:
        // Integers come as qint64 even where columnType() says Int.
        return qint64(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default:
        return text(column);
    }
}

} // namespace quenza::appserver
