// Links that fail under a working workstation: a cut in the middle of an apply, and the server
// host going down and coming back while several workstations work. Waits are bounded in count.

#include "WanFixture.h"
#include "support/wan/WanWorkstation.h"

#include "appserver/Database.h"
#include "data/USClientDataSet.h"
#include "platform/Errors.h"

#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace quenza::test {
namespace {

using namespace std::chrono_literals;

class WanFaultTest : public WanFixture {};

// The test thread and one workstation thread run in lock step: the apply blocks on the held table,
// the link is cut, the lock is released, the daemon's outcome is counted, and only then is the
// link mended. That order separates what the database stored from what the workstation believes.
TEST_F(WanFaultTest, ALinkCutDuringAnApplyStoresAllOrNothingAndTheWorkstationKeepsItsChangesAndCarriesOn) {
    makeNetwork(1);
    if (IsSkipped() || HasFatalFailure())
        return;
    constexpr int Notes = 200;
    // Holding the notes table makes the daemon's apply wait inside its transaction: the link is
    // cut while the apply is surely under way, and the daemon finishes it while the link is down.
    const auto holder = server->openDatabase();
    holder->execute(QStringLiteral("BEGIN"));
    // This mode conflicts with the lock an INSERT takes but not with a plain SELECT, so the
    // workstation can still open its notes and stops only at the apply.
    holder->execute(QStringLiteral("LOCK TABLE GN_NOTAS IN SHARE ROW EXCLUSIVE MODE"));

    std::promise<void> mended;
    std::promise<QString> applyFailed;
    auto applyFailure = applyFailed.get_future();
    // Written by the workstation thread and read after join(), so it needs no lock. The -1 can't
    // pass for a real count if the thread stops early.
    struct Seen {
        int pendingAfterFailure = -1;
        QList<int> storedAfterMend;
        QString error;
    } seen;
    std::thread workstation([&, mendedLink = mended.get_future()]() mutable {
        try {
            const InHost inside(*network, 0);
            WanWorkstation station(server->address(), QStringLiteral("FrmCorte"));
            station.signOn();
            station.openNotes();
            // Keeps the 200 notes pending, so one applyUpdates call carries them all and the cut
            // hits the whole batch.
            station.notes().AutoApply = false;
            station.appendNotes(1, Notes);
            try {
                station.notes().applyUpdates(-1);
                applyFailed.set_value(QStringLiteral("the apply answered through a cut link"));
            } catch (const Error &error) {
                // Counted before the promise is set, hence while the link is still down.
                seen.pendingAfterFailure = station.notes().changeCount();
                applyFailed.set_value(error.message());
            }
            if (mendedLink.wait_for(60s) != std::future_status::ready)
                return;
            seen.storedAfterMend = station.storedNotes();
        } catch (const std::exception &error) {
            seen.error = messageOf(error);
        }
    });

    // The polls don't go through holder: inside its open transaction PostgreSQL would keep
    // repeating the first activity snapshot it read.
    const auto database = server->openDatabase();
    EXPECT_TRUE(waitFor([&] {
        QSqlQuery query =
            database->run(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"));
        return query.next() && query.value(0).toInt() > 0;
    })) << "the apply never reached the database";
    network->cut(0);
    // Released only after the cut; the other way round, the answer could reach the workstation
    // before the link went down.
    holder->execute(QStringLiteral("ROLLBACK"));
    const bool answered = applyFailure.wait_for(60s) == std::future_status::ready;
    EXPECT_TRUE(answered);
    // get() would block forever if the workstation stopped before its apply, so it is called only
    // once the future is ready.
    const QString message = answered ? applyFailure.get() : QString();
    // The daemon's transaction ends whole: every note or none.
    int stored = -1;
    // An empty lock queue isn't enough, as the apply may still be inserting. A backend gets a
    // transaction id at its first write and holds it until commit or rollback, so this also waits
    // for open writers other than the polling connection. Counting sooner could read 0 just before
    // 200 notes are committed.
    EXPECT_TRUE(waitFor([&] {
        QSqlQuery query =
            database->run(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' OR "
                                         "(backend_xid IS NOT NULL AND pid <> pg_backend_pid())"));
        return query.next() && query.value(0).toInt() == 0;
    }));
    QSqlQuery count = database->run(QStringLiteral("SELECT count(*) FROM GN_NOTAS WHERE FOR_NOTA = 'FrmCorte'"));
    if (count.next())
        stored = count.value(0).toInt();
    network->mend(0);
    mended.set_value();
    workstation.join();

    EXPECT_TRUE(seen.error.isEmpty()) << seen.error.toStdString();
    EXPECT_TRUE(stored == 0 || stored == Notes) << stored;
    EXPECT_TRUE(message.contains(QStringLiteral("Se perdió la comunicación con el servidor de aplicaciones durante "
                                                "AS_ApplyUpdates")))
        << message.toStdString();
    // Holds for either outcome: even if the daemon stored all 200, the workstation got no answer
    // and must still hold 200 changes.
    EXPECT_EQ(seen.pendingAfterFailure, Notes) << "the unsaved changes left the dataset";
    EXPECT_EQ(seen.storedAfterMend.size(), stored) << "the workstation did not carry on after the link returned";
}

// Each workstation stores notes 1 to 3, then waits at a gate. The server is killed, every
// workstation must fail at least once, and after the restart each must finish notes 4 to 6 through
// its own retries.
TEST_F(WanFaultTest, EveryWorkstationRecoversByItselfWhenTheServerHostRestartsDuringTheLoad) {
    constexpr int Workstations = 3;
    constexpr int NotesEach = 6;
    constexpr int AttemptsPerNote = 60; // x 250 ms at most
    makeNetwork(Workstations);
    if (IsSkipped() || HasFatalFailure())
        return;
    std::atomic<int> halfway = 0;
    std::atomic<bool> serverDown = false;
    // Guards problems while the workstations run; the main thread reads it after joining them.
    std::mutex reportMutex;
    QStringList problems;
    // Sized up front so each thread writes only its own slot. A slot stays 0 if its workstation
    // gives up early.
    QList<int> resumptions(Workstations, 0);
    std::array<std::atomic<int>, Workstations> failedCalls{};
    const auto report = [&](int station, const QString &what) {
        std::lock_guard lock(reportMutex);
        problems.append(QStringLiteral("workstation %1: %2").arg(station).arg(what));
    };

    std::vector<std::thread> workstations;
    for (int index = 0; index < Workstations; ++index) {
        workstations.emplace_back([&, index] {
            try {
                const InHost inside(*network, index);
                const QString form = QStringLiteral("FrmCarga%1").arg(index);
                WanWorkstation station(server->address(), form);
                station.signOn();
                for (int note = 1; note <= NotesEach; ++note) {
                    // With 6 notes the gate is at note 4. The wait ends after about 30 s even if
                    // the flag is never raised.
                    if (note == NotesEach / 2 + 1) {
                        ++halfway;
                        for (int wait = 0; wait < 600 && !serverDown; ++wait)
                            std::this_thread::sleep_for(50ms); // UNAVOIDABLE: a flag of the main thread
                    }
                    bool done = false;
                    for (int attempt = 0; attempt < AttemptsPerNote && !done; ++attempt) {
                        try {
                            // A post whose answer was lost may have been stored: look before posting again.
                            if (!station.storedNotes().contains(note)) {
                                station.openNotes();
                                station.appendNotes(note, 1);
                            }
                            // The whole list is compared: after note 4 it must be 1, 2, 3, 4, so a
                            // lost note or one posted twice by a retry ends the run.
                            QList<int> expected;
                            for (int number = 1; number <= note; ++number)
                                expected.append(number);
                            const QList<int> stored = station.storedNotes();
                            if (stored != expected)
                                return report(index, QStringLiteral("holds notes %1 after note %2")
                                                         .arg(QString::number(stored.size()))
                                                         .arg(note));
                            done = true;
                        } catch (const Error &error) {
                            ++failedCalls[index];
                            // Only errors that mention the application server are retried;
                            // anything else ends this workstation at once.
                            if (!error.message().contains(QStringLiteral("servidor de aplicaciones")))
                                return report(index, QStringLiteral("unclear failure: ") + error.message());
                            // UNAVOIDABLE: a workstation pauses before it tries again, as a person would.
                            std::this_thread::sleep_for(250ms);
                        }
                    }
                    if (!done)
                        return report(index, QStringLiteral("never stored note %1").arg(note));
                }
                resumptions[index] = station.resumptions();
            } catch (const std::exception &error) {
                report(index, messageOf(error));
            }
        });
    }

    // Waits up to 60 s. On failure the test goes on, because the threads still have to be joined.
    EXPECT_TRUE(waitFor([&] { return halfway == Workstations; }, 1200));
    server->kill();
    // Raised after the kill; earlier, a workstation could store note 4 on the live server and
    // never see a failure.
    serverDown = true;
    // Down long enough for every workstation to find it gone.
    waitFor([&] {
        return std::all_of(failedCalls.cbegin(), failedCalls.cend(),
                           [](const std::atomic<int> &failures) { return failures > 0; });
    });
    // Must precede the joins, since the workstations can't finish their notes without the server.
    server->start();
    for (std::thread &workstation : workstations)
        workstation.join();

    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    for (int index = 0; index < Workstations; ++index) {
        SCOPED_TRACE(index);
        EXPECT_GT(failedCalls.at(index).load(), 0) << "the restart passed this workstation by";
        EXPECT_GE(resumptions.at(index), 1) << "the workstation did not sign on again";
    }
    // 3 workstations with 6 notes each make 18 rows, counted in the database itself rather than
    // through the workstations.
    EXPECT_EQ(server->value(QStringLiteral("SELECT count(*) FROM GN_NOTAS WHERE FOR_NOTA LIKE 'FrmCarga%'")).toInt(),
              Workstations * NotesEach);
}

} // namespace
} // namespace quenza::test
