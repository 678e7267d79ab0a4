#pragma once

#include "ftpservice/FtpAccount.h"

#include <QString>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace quenza::ftpservice {

// Who sends a request: the session the service handed out to the client (an HTTP cookie), and
// whether the client sent it back, which tells a client that keeps its session from one that
// does not. The default is a client that keeps none.
struct ClientSession {
    QString id;
    bool presented = false;
};

// The directory each client listed last for each account, against which bare file names are
// resolved. A client that keeps its session has a directory of its own; clients that keep none
// share one directory per account. Sessions not used for the lifetime are forgotten (every request
// of a client that keeps no session gets a new one, so they must not pile up). Safe to use from any
// number of threads.
class ClientListings final {
public:
    explicit ClientListings(std::chrono::seconds sessionLifetime = std::chrono::hours(1));

    // A new session: 128 random bits, as hexadecimal text.
    QString newSession();
    // Whether `id` is a live session this service handed out; using it keeps it alive.
    bool isLive(const QString &id);

    // A successful listing of `directory` by `client`. The first request of a client arrives without
    // a session, so it also counts for the clients that keep none.
    void remember(const ClientSession &client, const FtpAccount::Key &account, const QString &directory);
    // The directory `client` listed last for the account; nothing when it listed none.
    std::optional<QString> lastListed(const ClientSession &client, const FtpAccount::Key &account) const;

private:
    using Clock = std::chrono::steady_clock;
    void forgetExpired(Clock::time_point now);

    const std::chrono::seconds m_lifetime;
    mutable std::mutex m_mutex;
    std::map<QString, Clock::time_point> m_sessions;                      // id -> last use
    std::map<std::pair<QString, FtpAccount::Key>, QString> m_directories; // "" is the shared session
    Clock::time_point m_lastSweep = Clock::now();
};

} // namespace quenza::ftpservice
