// An apply named with an apply id: sent again under the same name, it answers what was stored.

#include "ServerFixture.h"

#include "appserver/AppliedUpdates.h"
#include "appserver/ServerObject.h"
#include "platform/Errors.h"
#include "platform/automation/ProviderProtocol.h"

#include <QScopeGuard>
#include <QUuid>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quenza::appserver::test {
namespace {

class AppliedUpdatesTest : public ServerFixture {
protected:
    // An apply of `delta` named `id`; returns the number of refused records.
    static int applyNamed(automation::Dispatch &server, const dataset::Delta &delta, const QString &id,
                          int maxErrors = -1) {
        QVariantList arguments{QStringLiteral("SPrvdrNmCotra"), delta.toBytes(), maxErrors, QVariant(), QVariant(), id};
        const QVariant errors = server.invoke(QString::fromLatin1(automation::provider::ApplyUpdates), arguments);
        EXPECT_EQ(dataset::updateErrorsFromBytes(errors.toByteArray()).size(), arguments.at(3).toInt());
        return arguments.at(3).toInt();
    }
    int storedSettings() const { return rawValue(QStringLiteral("SELECT COUNT(*) FROM NM_COTRA")).toInt(); }
    static QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
};

TEST_F(AppliedUpdatesTest, TheSameNameSentAgainAnswersTheStoredApplyWithoutApplyingAgain) {
    ServerObject first(config());
    signOn(first, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    const QString id = newId();
    EXPECT_EQ(applyNamed(first, transferSettingsInserts({1, 2}), id), 0);
    EXPECT_EQ(applyNamed(first, transferSettingsInserts({1, 2}), id), 0) << "sent again, it was refused";
    // From another session of the same user (the server lost the first one): the same.
    ServerObject again(config());
    signOn(again, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    EXPECT_EQ(applyNamed(again, transferSettingsInserts({1, 2}), id), 0);
    EXPECT_EQ(storedSettings(), 2);
    // Under a new name the same changes are another apply, refused as duplicates.
    EXPECT_EQ(applyNamed(again, transferSettingsInserts({1, 2}), newId()), 2);
    EXPECT_EQ(storedSettings(), 2);
}

TEST_F(AppliedUpdatesTest, AnApplyUndoneOrAnotherUsersNameKeepsNoAnswer) {
    ServerObject ana(config());
    signOn(ana, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    ASSERT_TRUE(apply(ana, QStringLiteral("SPrvdrNmCotra"), transferSettingsInserts({1})).isEmpty());
    // Undone whole (one refusal is more than none allowed): nothing was stored under the name, so
    // the same name runs the apply again.
    const QString id = newId();
    EXPECT_EQ(applyNamed(ana, transferSettingsInserts({2, 1}), id, 0), 2);
    EXPECT_EQ(storedSettings(), 1);
    EXPECT_EQ(applyNamed(ana, transferSettingsInserts({2}), id), 0);
    EXPECT_EQ(storedSettings(), 2);

    // Another user cannot take ANA's answer by her name; the apply is refused, nothing stored.
    ServerObject luis(config());
    signOn(luis, QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2);
    EXPECT_THROW(applyNamed(luis, transferSettingsInserts({2}), id), DatabaseError);
    EXPECT_EQ(storedSettings(), 2);
    EXPECT_THROW(applyNamed(ana, transferSettingsInserts({2}), QStringLiteral("no-es-un-uuid")), Error);
}

// The same apply sent again while the first attempt is still inside its transaction (its answer was
// lost on the way, the client resent it at once): the resend waits for the first to commit and
// answers what it stored. The first is held just before it commits until the resend has started.
TEST_F(AppliedUpdatesTest, AResendWhileTheFirstAttemptRunsWaitsForItAndAnswersItsResult) {
    const QString id = newId();
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id firstThread;
    bool firstHolding = false, resendStarted = false, released = false;
    AppliedUpdates::observeSteps([&](AppliedUpdates::Step step) {
        std::unique_lock lock(mutex);
        if (std::this_thread::get_id() != firstThread) {
            resendStarted = resendStarted || step == AppliedUpdates::Step::BeforeTransaction;
        } else if (step == AppliedUpdates::Step::BeforeCommit) {
            firstHolding = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        }
        changed.notify_all();
    });
    const auto stopObserving = qScopeGuard([] { AppliedUpdates::observeSteps({}); });

    // Each attempt is a session of its own, signed on before either applies (a sign-on writes, and
    // SQLite would hold it behind the first attempt's transaction).
    struct Attempt {
        bool first = false;
        bool signedOn = false, go = false, ended = false;
        int refused = -1;
        QString error;
    };
    const auto run = [&](Attempt &attempt) {
        try {
            ServerObject server(config());
            QVariantList login{loginRequest(QStringLiteral("ANA"), QStringLiteral("clave-ana")), QVariant(), QString()};
            const bool accepted = server.invoke(QStringLiteral("ProgramLogin"), login).toInt() == 0;
            {
                std::unique_lock lock(mutex);
                if (attempt.first)
                    firstThread = std::this_thread::get_id();
                attempt.signedOn = true;
                changed.notify_all();
                changed.wait(lock, [&] { return attempt.go; });
            }
            if (!accepted)
                throw Error(login.at(2).toString());
            attempt.refused = applyNamed(server, transferSettingsInserts({1, 2}), id);
        } catch (const Error &error) {
            attempt.error = error.message();
        }
        std::lock_guard lock(mutex);
        attempt.signedOn = attempt.ended = true;
        changed.notify_all();
    };
    const auto waitFor = [&](const std::function<bool()> &condition) {
        std::unique_lock lock(mutex);
        changed.wait(lock, condition);
    };
    const auto let = [&](bool &flag) {
        std::lock_guard lock(mutex);
        flag = true;
        changed.notify_all();
    };

    Attempt first, resend;
    first.first = true;
    std::thread firstAttempt(run, std::ref(first));
    std::thread resendAttempt(run, std::ref(resend));
    waitFor([&] { return first.signedOn && resend.signedOn; });
    let(first.go);
    waitFor([&] { return firstHolding || first.ended; });
    let(resend.go);
    waitFor([&] { return resendStarted || resend.ended; });
    if (onPostgres()) // the resend then waits for the first attempt's transaction
        waitForALockWait([&] {
            std::lock_guard lock(mutex);
            return resend.ended;
        });
    let(released);
    firstAttempt.join();
    resendAttempt.join();

    EXPECT_EQ(first.refused, 0) << first.error.toStdString();
    EXPECT_EQ(resend.refused, 0) << resend.error.toStdString();
    EXPECT_EQ(storedSettings(), 2);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM AS_APLIC WHERE APL_IDEN = '%1'").arg(id)).toInt(), 1);
}

} // namespace
} // namespace quenza::appserver::test
