#pragma once

#include <QString>

#include <chrono>
#include <map>
#include <mutex>

namespace quenza::appserver {

// Slows down and then stops the guessing of passwords and tickets. Every failed proof of identity
// counts against the user and against the caller's address. A failure is answered only after a
// delay that doubles with each failure in a row (from the server's base delay, at most 8 s); after
// UserLimit failures of a user, or AddressLimit from one address, further attempts are refused
// unchecked for a lockout that doubles with each one (from 1 minute, at most 1 hour). A success
// clears the user's count; failures an hour old are forgotten. Failures and lockouts are logged
// with the user and the address, never with the credential.
//
// One brake serves every session of a server configuration, on any thread.
class SignOnBrake {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int UserLimit = 5;
    static constexpr int AddressLimit = 20;

    // The brake of the server whose configuration file is `configFile`.
    static SignOnBrake &forServer(const QString &configFile);

    explicit SignOnBrake(std::chrono::milliseconds baseDelay = std::chrono::milliseconds(250))
        : m_baseDelay(baseDelay) {}
    void setBaseDelay(std::chrono::milliseconds delay);

    // The refusal text while the user or the address is locked out at `now`; empty when open.
    QString lockedOut(const QString &user, const QString &address, Clock::time_point now = Clock::now());
    // Counts a failure at `now` and answers how long to wait before answering it.
    std::chrono::milliseconds failed(const QString &user, const QString &address, Clock::time_point now = Clock::now());
    void succeeded(const QString &user);

    // Both: refuses with quenza::Error while locked out; counts and waits out a failure.
    void requireOpen(const QString &user, const QString &address);
    void failAndWait(const QString &user, const QString &address);

private:
    struct Record {
        int failures = 0;
        int lockouts = 0;
        Clock::time_point lastFailure;
        Clock::time_point lockedUntil;
    };
    void count(Record &record, int limit, Clock::time_point now, const QString &who);

    std::mutex m_mutex;
    std::chrono::milliseconds m_baseDelay;
    std::map<QString, Record> m_users;
    std::map<QString, Record> m_addresses;
};

} // namespace quenza::appserver
