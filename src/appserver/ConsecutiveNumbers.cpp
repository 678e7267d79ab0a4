/*
 * Takes numbers from counters stored in gn_conse or gn_perco and moves those counters on. Both
 * entry points follow the same path: check the arguments and the company, open a transaction, look
 * up the document, and let its period kind pick the counter row. They meet in the session: read
 * stores the number it took under a key built from the counter row, and advance releases that key
 * instead of counting a second time. The key therefore has to come out the same in both.
 */
#include "appserver/ConsecutiveNumbers.h"

#include "appserver/Database.h"
#include "appserver/Session.h"
#include "platform/Errors.h"
#include "platform/Variant.h"

#include <optional>

namespace quenza::appserver {

namespace {

struct Request {
    int company = 0;
    int document = 0;
    int year = 0;
    int month = 0;
};

Request requestOf(const QVariantList &arguments, const Session &session) {
    // Four arguments are the minimum and further ones are ignored. Both checks come before a
    // transaction is opened, so a refused request touches neither the document nor the counter.
    if (arguments.size() < 4)
        throw Error(QStringLiteral("Los consecutivos necesitan empresa, documento, año y mes"));
    const Request request{variant::toInt(arguments.at(0)), variant::toInt(arguments.at(1)),
                          variant::toInt(arguments.at(2)), variant::toInt(arguments.at(3))};
    if (!session.hasCompany(request.company))
        throw Error(QStringLiteral("El usuario %1 no tiene derechos sobre la empresa %2")
                        .arg(session.user())
                        .arg(request.company));
    return request;
}

// The document's online flag and its counter's code and period kind (empty without counter row).
struct Document {
    QString online;
    int counter = 0;
    QString kind;
};

std::optional<Document> documentOf(Database &database, const Request &request) {
    QSqlQuery query = database.run(
        QStringLiteral("SELECT d.CON_LINE, d.COD_CONS, c.PER_CONS FROM gn_docum d LEFT OUTER JOIN gn_conse c ON "
                       "c.COD_EMPR = d.COD_EMPR AND c.COD_CONS = d.COD_CONS WHERE d.COD_EMPR = ? AND d.COD_DOCU = ?"),
        {request.company, request.document}, QStringLiteral("Error al leer el documento %1").arg(request.document));
    if (!query.next())
        return std::nullopt;
    return Document{query.value(0).toString().trimmed(), query.value(1).toInt(), query.value(2).toString().trimmed()};
}

// Where a counter of kind P, A or M keeps its value for the request's date.
struct CounterRow {
    QString table;
    QString condition;
    QVariantList values;
    bool periodic = false;

    // Company 1, counter 5, year 2024 and month 3 give "1/5/P" for kind P, "1/5/A/2024/0" for A
    // and "1/5/M/2024/3" for M. The document is not part of the key, so documents on one counter
    // share the held number. Positions 2 and 3 of the values exist in periodic rows alone, hence
    // the test.
    QString key(const Request &request, int counter, QChar kind) const {
        return QStringLiteral("%1/%2/%3/%4").arg(request.company).arg(counter).arg(kind) +
               (periodic ? QStringLiteral("/%1/%2").arg(values.at(2).toInt()).arg(values.at(3).toInt()) : QString());
    }
};

std::optional<CounterRow> counterRow(QChar kind, const Request &request, int counter) {
    const QString company = QStringLiteral("COD_EMPR = ? AND COD_CONS = ?");
    if (kind == QLatin1Char('P'))
        return CounterRow{QStringLiteral("gn_conse"), company, {request.company, counter}, false};
    // Kind A keeps one row per year, stored under month 0, while M keeps one per month. The order
    // of the values follows the placeholders of the condition.
    if (kind == QLatin1Char('A') || kind == QLatin1Char('M'))
        return CounterRow{QStringLiteral("gn_perco"),
                          company + QStringLiteral(" AND ANO_PERI = ? AND MES_PERI = ?"),
                          {request.company, counter, request.year, kind == QLatin1Char('A') ? 0 : request.month},
                          true};
    return std::nullopt;
}

// Runs `work` in one write transaction, undone when it raises.
template <typename Work> auto inTransaction(Database &database, Work work) {
    // This stays outside the try, so a transaction that never started is not rolled back. An early
    // return inside `work` still commits; an exception is what undoes the work.
    database.begin();
    try {
        auto result = work();
        database.commit();
        return result;
    } catch (...) {
        database.rollback();
        throw;
    }
}

} // namespace

int ConsecutiveNumbers::read(const QVariantList &arguments) {
    const Request request = requestOf(arguments, m_session);
    return inTransaction(m_database, [&]() -> int {
        const std::optional<Document> document = documentOf(m_database, request);
        if (!document)
            return -1;
        if (document->online == QLatin1String("N"))
            return 0;
        // The period kind as stored: only the upper-case letters name a counter here.
        const QChar kind = document->kind.size() == 1 ? document->kind.at(0) : QChar();
        const std::optional<CounterRow> row = counterRow(kind, request, document->counter);
        if (document->online != QLatin1String("S") || !row)
            return -3;
        const QString key = row->key(request, document->counter, kind);
        // A number already held is returned before the counter is touched, so repeating a read
        // neither skips a number nor changes the row.
        if (const std::optional<qint64> held = m_session.heldNumber(key))
            return int(*held);
        // The row lock makes a second session wait here until this transaction ends, so it reads
        // the counter after the update and not the same value. SQLite has no FOR UPDATE clause.
        const QString lock = m_database.isSqlite() ? QString() : QStringLiteral(" FOR UPDATE");
        QSqlQuery current = m_database.run(QStringLiteral("SELECT NUM_CONS, %1 FROM %2 WHERE %3%4")
                                               .arg(row->periodic ? QStringLiteral("MAX_CONS") : QStringLiteral("0"),
                                                    row->table, row->condition, lock),
                                           row->values, QStringLiteral("Error al leer el consecutivo"));
        if (!current.next())
            return -3;
        const qint64 value = current.value(0).toLongLong();
        const qint64 maximum = current.value(1).toLongLong();
        // The maximum itself is still handed out: with a maximum of 100 and the counter at 100,
        // this read returns 100 and leaves 101, and the next one returns -2.
        if (maximum != 0 && value > maximum)
            return -2;
        m_database.run(QStringLiteral("UPDATE %1 SET NUM_CONS = COALESCE(NUM_CONS, 0) + 1 WHERE %2")
                           .arg(row->table, row->condition),
                       row->values, QStringLiteral("Error al avanzar el consecutivo"));
        // Held only once the update has gone through, so an exception raised before this point
        // leaves no number with the session.
        m_session.holdNumber(key, value);
        return int(value);
    });
}

bool ConsecutiveNumbers::advance(const QVariantList &arguments) {
    const Request request = requestOf(arguments, m_session);
    return inTransaction(m_database, [&]() -> bool {
        const std::optional<Document> document = documentOf(m_database, request);
        if (!document)
            return false;
        if (document->online != QLatin1String("S"))
            return true;
        const QChar kind = document->kind.isEmpty() ? QChar() : document->kind.at(0).toUpper();
        const std::optional<CounterRow> row = counterRow(kind, request, document->counter);
        if (!row)
            return false;
        // A value the session read was taken from the counter then.
        if (m_session.releaseNumber(row->key(request, document->counter, kind)))
            return true;
        const QString belowMaximum =
            row->periodic ? QStringLiteral(" AND (COALESCE(MAX_CONS, 0) = 0 OR NUM_CONS <= MAX_CONS)") : QString();
        QSqlQuery update =
            m_database.run(QStringLiteral("UPDATE %1 SET NUM_CONS = COALESCE(NUM_CONS, 0) + 1 WHERE %2%3")
                               .arg(row->table, row->condition, belowMaximum),
                           row->values, QStringLiteral("Error al avanzar el consecutivo"));
        // No row is changed when the counter row is missing or the limit in the condition shuts it
        // out; both come back as false.
        return update.numRowsAffected() == 1;
    });
}

} // namespace quenza::appserver
