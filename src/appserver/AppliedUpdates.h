#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quenza::appserver {

class Database;

// The answers of applies a workstation named with an apply id, kept in the server's table
// AS_APLIC so that an apply sent again after its answer was lost (the link dropped, or the server
// restarted, after the apply was stored) answers what the first one did instead of running again.
// The id is claimed first in the apply's own transaction and its answer recorded there last, so an
// answer exists exactly when the apply was stored, and a second apply of the same id waits for the
// first one's transaction to end. Ids are the workstation's (random UUIDs) and belong to the user
// who applied; records older than KeptFor are purged.
class AppliedUpdates {
public:
    static constexpr std::chrono::hours KeptFor{48};

    struct Answer {
        int errorCount = 0;
        QByteArray errors; // the update-error list bytes
    };

    explicit AppliedUpdates(Database &database)
        : m_database(database) {}

    // Whether `id` names a valid apply id (a UUID).
    static bool isApplyId(const QString &id);

    // At the start of the apply's transaction: takes the id for this apply and answers nothing, or,
    // when an apply of the same id was stored, answers what it answered (having waited for its
    // transaction to end). Raises DatabaseError when the id is another user's.
    std::optional<Answer> claim(const QString &id, const QString &user);
    // Just before the apply's transaction commits, the id claimed; raises DatabaseError, which
    // undoes the apply.
    void record(const QString &id, const Answer &answer);
    void purge();

    // The steps of an apply named with an id at which a test can hold it, to drive two applies of
    // the same id step by step. The observer runs on the apply's thread; process-wide, empty when
    // none (the default).
    enum class Step { BeforeTransaction, BeforeCommit };
    static void observeSteps(std::function<void(Step)> observer);
    static void reached(Step step);

private:
    std::optional<Answer> find(const QString &id, const QString &user);

    Database &m_database;
};

} // namespace quenza::appserver
