// The serving threads of the dispatch server: every job runs, never more at once than the limit,
// and shutting down runs the jobs still waiting before it returns.

#include "platform/automation/ServingThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quenza::automation {
namespace {

TEST(ServingThreadsTest, JobsBeyondTheLimitWaitForAThreadAndShutdownRunsThemAll) {
    constexpr int Most = 3;
    constexpr int Jobs = 40;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int running = 0;
    int mostAtOnce = 0;
    std::atomic<int> done = 0;
    {
        ServingThreads threads(Most);
        for (int job = 0; job < Jobs; ++job) {
            threads.enqueue([&] {
                std::unique_lock lock(mutex);
                mostAtOnce = std::max(mostAtOnce, ++running);
                changed.notify_all();
                // The first jobs hold their threads until all of them run at once.
                changed.wait(lock, [&] { return released || running == Most; });
                released = true;
                changed.notify_all();
                --running;
                ++done;
            });
        }
        threads.shutdown();
        EXPECT_EQ(done, Jobs) << "shutdown returned before the waiting jobs ran";
    } // and the destructor after a shutdown is harmless
    EXPECT_EQ(mostAtOnce, Most);
}

TEST(ServingThreadsTest, JobsGivenOneAfterAnotherGoToTheThreadsWaitingForWork) {
    ServingThreads threads(8);
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
    for (int job = 0; job < 20; ++job) {
        threads.enqueue([&] {
            std::lock_guard lock(mutex);
            ++done;
            finished.notify_all();
        });
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return done == job + 1; });
    }
    threads.shutdown();
    EXPECT_EQ(done, 20);
}

} // namespace
} // namespace quenza::automation
