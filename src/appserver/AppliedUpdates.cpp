/*
 * Keeps the answer of an apply in one AS_APLIC row that moves through three statements: claim()
 * inserts it with an error count of zero, record() overwrites it with the real answer and purge()
 * deletes it by age. When the row is already there, claim() turns to find() for the stored answer.
 * record() updates by id alone, so it relies on an earlier claim() in the same transaction. The
 * step observer is separate, process-wide state behind its own mutex.
 */
#include "appserver/AppliedUpdates.h"

#include "appserver/Database.h"
#include "platform/Errors.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QUuid>

#include <mutex>

namespace quenza::appserver {

namespace {

std::mutex observerMutex;
std::function<void(AppliedUpdates::Step)> stepObserver;

} // namespace

void AppliedUpdates::observeSteps(std::function<void(Step)> observer) {
    std::lock_guard lock(observerMutex);
    stepObserver = std::move(observer);
}

void AppliedUpdates::reached(Step step) {
    std::function<void(Step)> observer;
    {
        // Copied under the lock and called after its release, so an observer that blocks, or that
        // calls observeSteps() itself, does not hold the mutex.
        std::lock_guard lock(observerMutex);
        observer = stepObserver;
    }
    if (observer)
        observer(step);
}

bool AppliedUpdates::isApplyId(const QString &id) {
    // The length rules out the braced form of 38 characters, which QUuid would also parse;
    // isNull() rejects malformed text and the all-zero UUID.
    return id.size() == 36 && !QUuid::fromString(id).isNull();
}

std::optional<AppliedUpdates::Answer> AppliedUpdates::find(const QString &id, const QString &user) {
    QSqlQuery query = m_database.run(QStringLiteral("SELECT NUM_ERRO, RES_APLI FROM AS_APLIC WHERE APL_IDEN = ? AND "
                                                    "COD_USUA = ?"),
                                     {id, user}, QStringLiteral("Cannot read the answer of apply %1").arg(id));
    if (!query.next())
        return std::nullopt;
    return Answer{query.value(0).toInt(), query.value(1).toByteArray()};
}

std::optional<AppliedUpdates::Answer> AppliedUpdates::claim(const QString &id, const QString &user) {
    // Waits, on either engine, while another transaction holds the same id.
    const QSqlQuery claimed = m_database.run(
        QStringLiteral("INSERT INTO AS_APLIC (APL_IDEN, COD_USUA, NUM_ERRO, FEC_APLI) VALUES (?, ?, 0, ?) "
                       "ON CONFLICT (APL_IDEN) DO NOTHING"),
        {id, user, QDateTime::currentDateTime()}, QStringLiteral("Cannot claim the apply id %1").arg(id));
    // One affected row means this call took the id; zero means the conflict clause skipped the
    // insert.
    if (claimed.numRowsAffected() == 1)
        return std::nullopt;
    if (std::optional<Answer> stored = find(id, user))
        return stored;
    throw DatabaseError(QStringLiteral("Cannot claim the apply id %1: it names an apply of another user").arg(id));
}

void AppliedUpdates::record(const QString &id, const Answer &answer) {
    m_database.run(QStringLiteral("UPDATE AS_APLIC SET NUM_ERRO = ?, RES_APLI = ?, FEC_APLI = ? WHERE APL_IDEN = ?"),
                   {answer.errorCount, answer.errors, QDateTime::currentDateTime(), id},
                   QStringLiteral("Cannot record the answer of apply %1").arg(id));
}

void AppliedUpdates::purge() {
    // The 48 hours become 172800 seconds, counted from the last write of FEC_APLI, which record()
    // renews.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(KeptFor).count();
    m_database.run(QStringLiteral("DELETE FROM AS_APLIC WHERE FEC_APLI < ?"),
                   {QDateTime::currentDateTime().addSecs(-seconds)},
                   QStringLiteral("Cannot purge the answers of old applies"));
}

} // namespace quenza::appserver
