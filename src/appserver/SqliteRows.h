#pragma once

#include <QByteArrayView>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

namespace quenza::appserver {

class Database;

// A SELECT on a SQLite connection read straight from the engine, row by row: the values come as
// the engine holds them (text as its UTF-8 bytes) instead of through Qt Sql's driver, which has
// SQLite turn every text into UTF-16 and caches each row as variants first. Preparing on the same
// connection keeps whatever the connection enforces (the client limits' authorizer and triggers,
// the busy time-out). Raises DatabaseError with `context` first and the engine's message last.
class SqliteRows {
public:
    // Prepares `sql` (positional "?" placeholders) on the database's connection, binds `values`
    // as Database::run would and runs it up to its first row.
    SqliteRows(Database &database, const QString &sql, const QVariantList &values, const QString &context);
    ~SqliteRows();

    int columnCount() const;
    // As Qt Sql's record names and types the column: the name without double quotes; the type
    // from the declared type, or from the first row's value when there is none.
    QString columnName(int column) const;
    QMetaType columnType(int column) const;

    // Moves to the next row; false after the last. The first call moves to the first row.
    bool next();

    // The current row's values.
    bool isNull(int column) const;
    bool isText(int column) const;
    bool isInteger(int column) const;
    QByteArrayView utf8(int column) const; // a text value's bytes, valid until the next move
    QString text(int column) const;
    qint64 integer(int column) const;
    // The value as Qt Sql's driver reads it: qint64, double, QString or QByteArray; a NULL as a
    // null QString.
    QVariant value(int column) const;

    SqliteRows(const SqliteRows &) = delete;
    SqliteRows &operator=(const SqliteRows &) = delete;

private:
    int step();

    sqlite3 *m_connection = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QString m_context;
    bool m_started = false; // the first row has been handed out by next()
    int m_state = 0;        // SQLite's answer to the last step
};

} // namespace quenza::appserver
