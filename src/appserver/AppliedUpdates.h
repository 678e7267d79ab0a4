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
// The answer is recorded in the apply's own transaction, so it exists exactly when the apply was
// stored. Ids are the workstation's (random UUIDs) and belong to the user who applied; records
// older than KeptFor are purged.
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

    std::optional<Answer> find(const QString &id, const QString &user);
    // Inside the apply's transaction; raises DatabaseError, which undoes the apply.
    void record(const QString &id, const QString &user, const Answer &answer);
    void purge();

    // The steps of an apply named with an id at which a test can hold it, to drive two applies of
    // the same id step by step. The observer runs on the apply's thread; process-wide, empty when
    // none (the default).
    enum class Step { BeforeTransaction, BeforeCommit };
    static void observeSteps(std::function<void(Step)> observer);
    static void reached(Step step);

private:
    Database &m_database;
};

} // namespace quenza::appserver
