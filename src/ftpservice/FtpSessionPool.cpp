/*
 * Lends connections out and takes them back, while a background thread closes those left idle.
 * acquire moves a matching session out of the idle map or makes a new one, the lease's destructor
 * passes it to giveBack, and giveBack stores it with a fresh time and wakes the thread. One mutex
 * guards the map and the stop flag. A lease keeps a plain pointer to its pool, so it must end
 * before the pool does.
 */
#include "ftpservice/FtpSessionPool.h"

#include <iterator>
#include <vector>

namespace quenza::ftpservice {

FtpSessionPool::Lease::Lease(FtpSessionPool &pool, std::unique_ptr<FtpSession> session)
    : m_pool(&pool)
    , m_session(std::move(session)) {}

FtpSessionPool::Lease::~Lease() {
    // A moved-from lease holds null here, so moving a lease does not return its session twice.
    if (m_session)
        m_pool->giveBack(std::move(m_session));
}

// m_closer is declared last in the class, so the mutex, map and stop flag exist before its thread
// starts.
FtpSessionPool::FtpSessionPool(std::chrono::milliseconds idleTime)
    : m_idleTime(idleTime)
    , m_closer([this] { closeExpired(); }) {}

FtpSessionPool::~FtpSessionPool() {
    {
        // Without the lock the closer could test the flag, miss the notification and wait on, and
        // join() would hang.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_closer.join();
}

FtpSessionPool::Lease FtpSessionPool::acquire(const FtpAccount &account) {
    std::unique_ptr<FtpSession> stale;
    {
        std::lock_guard lock(m_mutex);
        const auto [first, end] = m_idle.equal_range(account.key());
        if (first != end) {
            const auto found = std::prev(end); // the most recently used: the others may expire
            std::unique_ptr<FtpSession> session = std::move(found->second.session);
            m_idle.erase(found);
            // A connection signed on with another password is not this request's to use.
            if (session->account().password == account.password)
                return Lease(*this, std::move(session));
            stale = std::move(session);
        }
    }
    stale.reset(); // closes the connection outside the lock
    return Lease(*this, std::make_unique<FtpSession>(account));
}

int FtpSessionPool::idleCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_idle.size());
}

void FtpSessionPool::giveBack(std::unique_ptr<FtpSession> session) {
    if (!session->isReusable())
        return;
    std::unique_ptr<FtpSession> replaced;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        const FtpAccount::Key key = session->account().key();
        if (m_idle.count(key) >= std::size_t(keptPerAccount)) {
            const auto oldest = m_idle.find(key);
            replaced = std::move(oldest->second.session);
            m_idle.erase(oldest);
        }
        // A multimap inserts behind equal keys, so the newest session of a key stands last, where
        // acquire takes it.
        m_idle.emplace(key, Idle{std::move(session), std::chrono::steady_clock::now()});
    }
    m_wake.notify_all();
}

void FtpSessionPool::closeExpired() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        std::vector<std::unique_ptr<FtpSession>> expired;
        auto next = std::chrono::steady_clock::time_point::max();
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_idle.begin(); it != m_idle.end();) {
            // With an idle time of 60 s, a session returned at second 100 is closed once the clock
            // reaches 160.
            const auto deadline = it->second.since + m_idleTime;
            if (deadline <= now) {
                expired.push_back(std::move(it->second.session));
                it = m_idle.erase(it);
            } else {
                next = std::min(next, deadline);
                ++it;
            }
        }
        if (!expired.empty()) {
            // Closing sends QUIT and may wait for the server: never while holding the lock.
            lock.unlock();
            expired.clear();
            // The map and the stop flag may have changed meanwhile, so the scan starts over.
            lock.lock();
            continue;
        }
        if (next == std::chrono::steady_clock::time_point::max())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, next);
    }
    // Leaving: close what is still idle, after the lock is released.
    std::multimap<FtpAccount::Key, Idle> remaining = std::move(m_idle);
    // remaining is declared after lock and so destroyed first; without this the connections would
    // close under the mutex.
    lock.unlock();
}

} // namespace quenza::ftpservice
