#pragma once

#include "platform/automation/Dispatch.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quenza::appserver {

// Releases the server objects of sessions that have made no call for a while, so that a
// workstation that went away without signing off does not keep a database connection open.
// Each tracked object is made, called and destroyed through a worker of its own, one task at a
// time, as its database connection needs; a background sweep destroys the idle ones, and a later call on an
// expired session is refused with a clear error asking to sign on again, and the face of an
// expired object reports it Expired, so that the dispatch server drops its session too.
class IdleSessions final {
public:
    using Clock = std::chrono::steady_clock;
    using Maker = std::function<std::unique_ptr<automation::Dispatch>()>;

    // `idleLimit` of zero or less: sessions never expire and no sweep runs.
    explicit IdleSessions(std::chrono::milliseconds idleLimit);
    ~IdleSessions(); // stops the sweep; the objects still tracked live on with their sessions

    // Makes an object with `make` through a new session worker and returns the session's face to it.
    std::unique_ptr<automation::Dispatch> track(const Maker &make);

    // Releases every object idle for longer than the limit at `now`; returns how many. The sweep
    // calls it with the current time.
    int releaseIdle(Clock::time_point now);

    IdleSessions(const IdleSessions &) = delete;
    IdleSessions &operator=(const IdleSessions &) = delete;

    struct Entry;

private:
    void sweep();

    const std::chrono::milliseconds m_idleLimit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::vector<std::weak_ptr<Entry>> m_entries;
    std::thread m_sweeper; // last: starts once the rest exists
};

} // namespace quenza::appserver
