#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace quenza::automation {

// One thread that runs the tasks given to it one after another, in order. A server session owns
// one, so everything done with its object happens on the thread that made it.
class SessionWorker final {
public:
    SessionWorker();
    ~SessionWorker(); // runs the tasks already queued, then joins

    // Runs `task` on the worker thread and waits for it; its result or exception comes back here.
    template <typename Task> auto run(Task &&task) -> std::invoke_result_t<Task> {
        using Result = std::invoke_result_t<Task>;
        auto packaged = std::make_shared<std::packaged_task<Result()>>(std::forward<Task>(task));
        std::future<Result> done = packaged->get_future();
        post([packaged] { (*packaged)(); });
        return done.get();
    }

    SessionWorker(const SessionWorker &) = delete;
    SessionWorker &operator=(const SessionWorker &) = delete;

private:
    void post(std::function<void()> task);
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once the queue exists
};

} // namespace quenza::automation
