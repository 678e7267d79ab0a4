#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quenza::automation {

// The threads that serve an HTTP server's connections, made as connections come, up to `most`
// (beyond that a connection waits for a thread). A connection goes to the thread that became idle
// last: a server's calls run on its serving threads, so a few threads with their memory warm do
// the work of a quiet server instead of every thread of a pool in turn, each with stack pages and
// allocator memory of its own.
class ServingThreads final : public httplib::TaskQueue {
public:
    explicit ServingThreads(std::size_t most);
    ~ServingThreads() override; // shuts down when the server did not

    void enqueue(std::function<void()> job) override;
    // Runs the jobs still waiting, then ends and joins every thread.
    void shutdown() override;

    ServingThreads(const ServingThreads &) = delete;
    ServingThreads &operator=(const ServingThreads &) = delete;

private:
    struct Worker {
        std::condition_variable wake;
        std::function<void()> job; // handed over while the worker waits
        std::thread thread;
    };
    void work(Worker &self);

    const std::size_t m_most;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Worker>> m_workers; // guarded by m_mutex until shutdown
    std::vector<Worker *> m_idle;                   // the last to become idle at the back
    std::deque<std::function<void()>> m_waiting;    // jobs no thread was free for
    bool m_shuttingDown = false;
};

} // namespace quenza::automation
