#pragma once

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace quenza::automation {

// Runs a session's tasks one at a time, in the order they were given, each on the thread that
// gives it: a caller waits only while another task of the same session runs. No thread hand-off
// takes place, so a call costs no more than the work itself.
//
// An object whose state is bound to a thread (a Qt Sql connection belongs to the thread that
// uses it) stays correct because only one thread at a time does anything with it, and the Qt
// objects it names with keepWithCalls() are given the thread of each task while the task runs
// and no thread between tasks.
class SessionWorker final {
public:
    SessionWorker() = default;
    ~SessionWorker() = default; // its owner keeps it until no task is given any more

    // Runs `task` on this thread once the tasks given before it are done; its result or
    // exception comes back to the caller.
    template <typename Task> auto run(Task &&task) -> std::invoke_result_t<Task> {
        const Turn turn(*this);
        return std::forward<Task>(task)();
    }

    // Lets `object` (with its children) follow the tasks of the session whose task runs on this
    // thread: it belongs to each task's thread during the task and to none between tasks. The
    // object must belong to this thread now. Outside a task it stays where it is. An object
    // destroyed later is dropped.
    static void keepWithCalls(QObject *object);

    SessionWorker(const SessionWorker &) = delete;
    SessionWorker &operator=(const SessionWorker &) = delete;

private:
    // Holds the session for one task: waits for its place in line, brings the followers to this
    // thread, and on leaving lets them go and lets the next task in.
    class Turn {
    public:
        explicit Turn(SessionWorker &worker);
        ~Turn();
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;

    private:
        SessionWorker &m_worker;
        SessionWorker *m_outer; // a task of another session that runs this one inside it
    };

    std::mutex m_mutex;
    std::condition_variable m_turnDone;
    std::uint64_t m_nextTicket = 0; // guarded by m_mutex
    std::uint64_t m_serving = 0;    // guarded by m_mutex
    std::vector<QPointer<QObject>> m_followers; // touched only by the task that holds the turn
};

} // namespace quenza::automation
