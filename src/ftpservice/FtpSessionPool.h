#pragma once

#include "ftpservice/FtpAccount.h"
#include "ftpservice/FtpSession.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace quenza::ftpservice {

// Keeps idle FTP connections per account key (host, port, user) so that a stream of requests for
// the same account reuses its control connections; a connection idle for longer than the idle time
// is closed. Requests that run at the same time for one account get connections of their own, and
// up to keptPerAccount of them are kept when they end, for a client that keeps that many requests
// going. Safe to use from any number of threads.
class FtpSessionPool final {
public:
    static constexpr int keptPerAccount = 4;

    explicit FtpSessionPool(std::chrono::milliseconds idleTime);
    ~FtpSessionPool();
    FtpSessionPool(const FtpSessionPool &) = delete;
    FtpSessionPool &operator=(const FtpSessionPool &) = delete;

    // A session lent out for one request; it goes back to the pool when the lease ends, unless
    // it failed (FtpSession::isReusable).
    class Lease final {
    public:
        Lease(FtpSessionPool &pool, std::unique_ptr<FtpSession> session);
        ~Lease();
        Lease(Lease &&) noexcept = default;
        Lease &operator=(Lease &&) = delete;

        FtpSession &operator*() const { return *m_session; }
        FtpSession *operator->() const { return m_session.get(); }

    private:
        FtpSessionPool *m_pool;
        std::unique_ptr<FtpSession> m_session;
    };

    Lease acquire(const FtpAccount &account);

    // How many idle connections the pool holds now.
    int idleCount() const;

private:
    struct Idle {
        std::unique_ptr<FtpSession> session;
        std::chrono::steady_clock::time_point since;
    };

    void giveBack(std::unique_ptr<FtpSession> session);
    void closeExpired();

    const std::chrono::milliseconds m_idleTime;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<FtpAccount::Key, Idle> m_idle;
    bool m_stopping = false;
    std::thread m_closer;
};

} // namespace quenza::ftpservice
