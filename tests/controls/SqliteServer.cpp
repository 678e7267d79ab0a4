/*
 * Answers remote record requests by running their SQL on an in-memory SQLite database and
 * returning the result as a data packet. The constructor opens a uniquely named connection, which
 * exec and invoke look up by name, so exec can create the tables that later fetches read. A fetch
 * binds its parameters, copies columns and rows, and reports the row count through the argument
 * list.
 */
#include "SqliteServer.h"

#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/automation/ProviderProtocol.h"
#include "platform/dataset/DataPacket.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <gtest/gtest.h>

namespace quenza::test {

using dataset::FieldType;

namespace {

// Column types outside the listed cases fall back to String.
FieldType typeOf(const QSqlField &field) {
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return FieldType::Integer;
    case QMetaType::Double:
        return FieldType::Float;
    default:
        return FieldType::String;
    }
}

} // namespace

SqliteServer::SqliteServer()
    : m_connection(QUuid::createUuid().toString()) {
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    database.setDatabaseName(QStringLiteral(":memory:"));
    EXPECT_TRUE(database.open()) << database.lastError().text().toStdString();
}

SqliteServer::~SqliteServer() {
    // The handle is a temporary that is gone before removeDatabase runs; Qt warns when a
    // connection is removed while still in use.
    QSqlDatabase::database(m_connection).close();
    QSqlDatabase::removeDatabase(m_connection);
}

void SqliteServer::exec(const QString &statement) {
    QSqlQuery query(QSqlDatabase::database(m_connection));
    EXPECT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
}

QVariant SqliteServer::invoke(const QString &method, QVariantList &arguments) {
    if (method != QLatin1String(automation::provider::GetRecords))
        throw Error(QStringLiteral("Unknown method %1").arg(method));
    // Recorded before prepare, so a statement that SQLite refuses is listed too.
    const QString commandText = arguments.value(4).toString();
    commandTexts.append(commandText);
    QSqlQuery query(QSqlDatabase::database(m_connection));
    if (!query.prepare(commandText))
        throw DatabaseError(query.lastError().text());
    for (const dataset::Param &param : dataset::paramsFromVariant(arguments.value(5)))
        query.bindValue(QLatin1Char(':') + param.name, param.value);
    if (!query.exec())
        throw DatabaseError(query.lastError().text());
    dataset::DataPacket packet;
    const QSqlRecord columns = query.record();
    for (int column = 0; column < columns.count(); ++column)
        packet.fields.append({columns.fieldName(column), typeOf(columns.field(column)),
                              typeOf(columns.field(column)) == FieldType::String ? 255 : 0});
    while (query.next()) {
        QVariantList row;
        for (int column = 0; column < columns.count(); ++column)
            row.append(query.isNull(column) ? variant::null() : query.value(column));
        packet.rows.append(row);
    }
    // Hands the row count back through the caller's list, which needs at least three entries.
    arguments[2] = int(packet.rows.size());
    return packet.toBytes();
}

} // namespace quenza::test
