/*
 * Opens one Qt Sql connection from a profile and runs statements on it, turning driver failures
 * into DatabaseError. Values pass through bindable() on their way into run() and runKept(), so
 * both bind by the same rules. The kept queries belong to the connection and have to go before it
 * does. Transactions take two routes: SQL text on SQLite, the QSqlDatabase calls on other drivers.
 */
#include "appserver/Database.h"

#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/automation/SessionWorker.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>

namespace quenza::appserver {

namespace {

// Prefers the database's own text; the error's general text fills in when the database gave none.
QString driverMessage(const QSqlError &error) {
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

} // namespace

// The UUID gives each object its own connection name, because addDatabase() replaces an existing
// connection that has the same name.
Database::Database(DatabaseProfile profile)
    : m_profile(std::move(profile))
    , m_connectionName(QStringLiteral("quenza-appserver-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    m_handle = QSqlDatabase::addDatabase(m_profile.driver, m_connectionName);
    if (!m_handle.isValid())
        throw DatabaseError(QStringLiteral("Database profile %1: the driver %2 is not available")
                                .arg(m_profile.name, m_profile.driver));
    // A daemon session's calls come on different threads, one at a time: the driver goes with them.
    automation::SessionWorker::keepWithCalls(m_handle.driver());
    m_handle.setDatabaseName(m_profile.database);
    if (m_profile.driver == QLatin1String("QSQLITE")) {
        // SQLite can create a missing file but not its missing folders.
        QDir().mkpath(QFileInfo(m_profile.database).absolutePath());
        // The time-out is in milliseconds, so 30 seconds. Connect options take effect at open(),
        // so they are set before it.
        m_handle.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    } else {
        m_handle.setHostName(m_profile.host);
        // A port of zero or less leaves the driver's default in force.
        if (m_profile.port > 0)
            m_handle.setPort(m_profile.port);
        m_handle.setUserName(m_profile.user);
        m_handle.setConnectOptions(m_profile.options);
    }
    if (!m_handle.open())
        throw DatabaseError(QStringLiteral("Database profile %1: cannot open %2: %3")
                                .arg(m_profile.name, m_profile.database, driverMessage(m_handle.lastError())));
    // Write-ahead logging lets readers go on while one connection writes; with the busy time-out
    // writers then wait for each other instead of failing.
    if (isSqlite()) {
        QSqlQuery wal(m_handle);
        if (!wal.exec(QStringLiteral("PRAGMA journal_mode = WAL")))
            throw DatabaseError(QStringLiteral("Database profile %1: cannot use write-ahead logging on %2: %3")
                                    .arg(m_profile.name, m_profile.database, driverMessage(wal.lastError())));
    }
}

bool Database::isSqlite() const {
    return m_profile.driver == QLatin1String("QSQLITE");
}

Database::~Database() {
    // The order matters: removeDatabase() expects no query or handle to refer to the connection
    // any more, so the kept queries go first and the member handle is emptied before the name is
    // removed.
    m_kept.clear();
    m_handle.close();
    m_handle = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString Database::databaseName() const {
    return m_profile.driver == QLatin1String("QSQLITE") ? QFileInfo(m_profile.database).fileName() : m_profile.database;
}

QString Database::serverName() const {
    return m_profile.host.isEmpty() ? QStringLiteral("localhost") : m_profile.host;
}

QVariant Database::bindable(const QVariant &value) const {
    // A null of type QString gives the driver a typed NULL rather than an invalid QVariant.
    if (variant::isEmpty(value))
        return QVariant(QMetaType::fromType<QString>());
    const bool sqlite = m_profile.driver == QLatin1String("QSQLITE");
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toInt();
    case QMetaType::UInt:
        // The upper half of the unsigned range, such as 4294967295, does not fit a 32-bit int.
        return value.toLongLong();
    case QMetaType::Bool:
        return sqlite ? QVariant(value.toBool() ? 1 : 0) : value;
    case QMetaType::QDateTime:
        // Fixed-width text, such as 2024-03-05 07:08:09.010, sorts and compares in time order. No
        // zone or offset is written.
        return sqlite ? QVariant(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))) : value;
    default:
        return value;
    }
}

namespace {

DatabaseError failure(const QString &context, const QSqlError &error) {
    return DatabaseError((context.isEmpty() ? QString() : context + QStringLiteral(": ")) + driverMessage(error));
}

} // namespace

QSqlQuery Database::run(const QString &sql, const QVariantList &values, const QString &context) {
    QSqlQuery query(m_handle);
    // Must be set before the statement runs. Callers can then only step forward through the rows.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw failure(context, query.lastError());
    for (const QVariant &value : values)
        query.addBindValue(bindable(value));
    if (!query.exec())
        throw failure(context, query.lastError());
    // The query stands before its first row, so a caller needs next() before reading a value.
    return query;
}

QSqlQuery &Database::runKept(const QString &sql, const QVariantList &values, const QString &context) {
    auto kept = m_kept.find(sql);
    if (kept != m_kept.end()) {
        // Taken out here and appended again below, which makes it the most recent: A, B, C becomes
        // B, C, A after running A.
        m_keptOrder.removeOne(sql);
    } else {
        QSqlQuery query(m_handle);
        query.setForwardOnly(true);
        // A text that fails to prepare throws before the map or the order list changes, so nothing
        // is dropped for it.
        if (!query.prepare(sql))
            throw failure(context, query.lastError());
        // Makes room before inserting: with 32 texts kept, the oldest goes, and the new one brings
        // the count back to 32. The map and the order list must hold the same texts.
        while (m_keptOrder.size() >= KeptStatements)
            m_kept.erase(m_keptOrder.takeFirst());
        kept = m_kept.emplace(sql, std::move(query)).first;
    }
    m_keptOrder.append(sql);
    QSqlQuery &query = kept->second;
    // Binding by position from 0 overwrites the values left from the statement's previous run.
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), bindable(values.at(i)));
    if (!query.exec())
        throw failure(context, query.lastError());
    return query;
}

void Database::execute(const QString &sql) {
    QSqlQuery query(m_handle);
    if (!query.exec(sql))
        throw DatabaseError(driverMessage(query.lastError()));
}

void Database::begin() {
    // SQLite: take the write lock at once, waiting for it, rather than failing when a read turns
    // into a write while another connection writes.
    if (isSqlite()) {
        QSqlQuery query(m_handle);
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw DatabaseError(QStringLiteral("Cannot start a transaction: ") + driverMessage(query.lastError()));
        return;
    }
    if (!m_handle.transaction())
        throw DatabaseError(QStringLiteral("Cannot start a transaction: ") + driverMessage(m_handle.lastError()));
}

void Database::commit() {
    if (isSqlite()) {
        QSqlQuery query(m_handle);
        if (!query.exec(QStringLiteral("COMMIT")))
            throw DatabaseError(QStringLiteral("Cannot commit the transaction: ") + driverMessage(query.lastError()));
        return;
    }
    if (!m_handle.commit())
        throw DatabaseError(QStringLiteral("Cannot commit the transaction: ") + driverMessage(m_handle.lastError()));
}

// Results are ignored and nothing is thrown, so this can be called while another error is being
// handled.
void Database::rollback() noexcept {
    if (isSqlite()) {
        QSqlQuery query(m_handle);
        query.exec(QStringLiteral("ROLLBACK"));
        return;
    }
    m_handle.rollback();
}

} // namespace quenza::appserver
