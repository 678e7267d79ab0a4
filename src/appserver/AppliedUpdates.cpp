#include "appserver/AppliedUpdates.h"

#include "appserver/Database.h"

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
        std::lock_guard lock(observerMutex);
        observer = stepObserver;
    }
    if (observer)
        observer(step);
}

bool AppliedUpdates::isApplyId(const QString &id) {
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

void AppliedUpdates::record(const QString &id, const QString &user, const Answer &answer) {
    m_database.run(
        QStringLiteral("INSERT INTO AS_APLIC (APL_IDEN, COD_USUA, NUM_ERRO, RES_APLI, FEC_APLI) VALUES (?, ?, "
                       "?, ?, ?)"),
        {id, user, answer.errorCount, answer.errors, QDateTime::currentDateTime()},
        QStringLiteral("Cannot record the answer of apply %1").arg(id));
}

void AppliedUpdates::purge() {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(KeptFor).count();
    m_database.run(QStringLiteral("DELETE FROM AS_APLIC WHERE FEC_APLI < ?"),
                   {QDateTime::currentDateTime().addSecs(-seconds)},
                   QStringLiteral("Cannot purge the answers of old applies"));
}

} // namespace quenza::appserver
