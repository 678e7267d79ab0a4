// A session's worker: its tasks run one at a time on their callers' threads, and the Qt objects
// it is told to keep go with them.

#include "platform/Errors.h"
#include "platform/automation/SessionWorker.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace quenza::automation {
namespace {

TEST(SessionWorkerTest, TasksNeverOverlapAndEachRunsOnItsCallersThread) {
    SessionWorker worker;
    constexpr int Callers = 8;
    constexpr int TasksEach = 300;
    std::atomic<bool> inside = false;
    std::atomic<int> overlaps = 0;
    std::atomic<int> elsewhere = 0;
    int done = 0; // guarded by the worker alone
    std::vector<std::thread> callers;
    for (int caller = 0; caller < Callers; ++caller) {
        callers.emplace_back([&] {
            const std::thread::id self = std::this_thread::get_id();
            for (int task = 0; task < TasksEach; ++task) {
                worker.run([&] {
                    if (inside.exchange(true))
                        ++overlaps;
                    if (std::this_thread::get_id() != self)
                        ++elsewhere;
                    ++done;
                    inside = false;
                });
            }
        });
    }
    for (std::thread &caller : callers)
        caller.join();
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(done, Callers * TasksEach);
}

TEST(SessionWorkerTest, ResultsAndErrorsReachTheCallerAndTheNextTaskRuns) {
    SessionWorker worker;
    EXPECT_EQ(worker.run([] { return std::make_unique<int>(7); }).operator*(), 7);
    EXPECT_THROW(worker.run([]() -> int { throw Error(QStringLiteral("failed on purpose")); }), Error);
    std::thread other([&] { EXPECT_EQ(worker.run([] { return 8; }), 8); });
    other.join();
}

// As a daemon session's object with a database driver, inside the session that tracks it idle.
TEST(SessionWorkerTest, KeptQtObjectsBelongToEachTasksThreadAndToNoneBetween) {
    SessionWorker session;
    SessionWorker tracked;
    QObject *driver = nullptr;
    session.run([&] {
        tracked.run([&] {
            driver = new QObject;
            SessionWorker::keepWithCalls(driver);
        });
        EXPECT_EQ(driver->thread(), nullptr) << "kept by the inner worker, whose task has ended";
    });
    EXPECT_EQ(driver->thread(), nullptr);

    for (int call = 0; call < 3; ++call) {
        std::thread http([&] {
            const bool here = tracked.run([&] { return driver->thread() == QThread::currentThread(); });
            EXPECT_TRUE(here) << "call " << call;
        });
        http.join();
        EXPECT_EQ(driver->thread(), nullptr);
    }
    tracked.run([&] { delete driver; });
    EXPECT_NO_THROW(tracked.run([] {})) << "a destroyed object is dropped";

    QObject outside;
    SessionWorker::keepWithCalls(&outside); // no task runs here: nothing to follow
    EXPECT_EQ(outside.thread(), QThread::currentThread());
    session.run([] {});
    EXPECT_EQ(outside.thread(), QThread::currentThread());
}

} // namespace
} // namespace quenza::automation
