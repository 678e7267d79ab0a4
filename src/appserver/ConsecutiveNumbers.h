#pragma once

#include <QVariantList>

namespace quenza::appserver {

class Database;
class Session;

// Document numbers handed out by the server, so that no two sessions ever get the same one.
//
// Reading a document's counter takes its current value and advances the counter in the same
// transaction; the value is then the session's until it confirms using it, and reading again
// before that gives the same value. Confirming a value the session holds changes nothing more;
// advancing without one advances the counter by one, unless a per-period counter has passed its
// maximum (max_cons 0 means none), which is reported as a failure, as is a missing counter row.
// Only companies the session holds rights to are served.
class ConsecutiveNumbers {
public:
    ConsecutiveNumbers(Database &database, Session &session)
        : m_database(database)
        , m_session(session) {}

    // arguments: company, document, year, month. The value, or 0 for a document not numbered
    // online, -1 for an unknown document, -2 for a counter past its maximum, -3 for no counter
    // value for the date. Raises quenza::Error for a company that is not the session's.
    int read(const QVariantList &arguments);
    // Same arguments; whether the counter was advanced (or the document needs none).
    bool advance(const QVariantList &arguments);

private:
    Database &m_database;
    Session &m_session;
};

} // namespace quenza::appserver
