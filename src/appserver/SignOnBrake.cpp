/*
 * Counts failed sign-ons per user and per address and turns the counts into waits and lockouts. A
 * caller asks lockedOut first, then reports the outcome through failAndWait or succeeded. Each
 * brake guards its records with its own mutex, while a separate one guards the table of brakes.
 */
#include "appserver/SignOnBrake.h"

#include "platform/Errors.h"

#include <QtGlobal>

#include <thread>

namespace quenza::appserver {

namespace {

using namespace std::chrono_literals;

constexpr auto MaxDelay = 8000ms;
constexpr auto FirstLockout = std::chrono::seconds(60);
constexpr auto MaxLockout = std::chrono::seconds(3600);
constexpr auto Forget = std::chrono::hours(1);

// Rounds up and shows at least 1, so 1.2 s left reads "2" and a wait is not announced as shorter
// than it is.
QString seconds(SignOnBrake::Clock::duration span) {
    return QString::number(qMax<qint64>(1, std::chrono::ceil<std::chrono::seconds>(span).count()));
}

} // namespace

// Brakes stay in the table until the process ends, and a std::map does not move its elements, so
// the reference remains valid after the lock is released.
SignOnBrake &SignOnBrake::forServer(const QString &configFile) {
    static std::mutex mutex;
    static std::map<QString, SignOnBrake> brakes;
    std::lock_guard lock(mutex);
    return brakes[configFile];
}

void SignOnBrake::setBaseDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_baseDelay = delay;
}

QString SignOnBrake::lockedOut(const QString &user, const QString &address, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    const auto until = [&](const std::map<QString, Record> &records, const QString &key) {
        const auto found = records.find(key);
        return found != records.end() && found->second.lockedUntil > now ? found->second.lockedUntil - now
                                                                         : Clock::duration::zero();
    };
    // The user is looked up in upper case, as failed and succeeded store it. When both are locked
    // out, the user's wait is the one reported.
    if (const auto wait = until(m_users, user.toUpper()); wait > Clock::duration::zero())
        return QStringLiteral("Demasiados intentos fallidos de ingreso para el usuario %1; intente de nuevo en %2 s.")
            .arg(user, seconds(wait));
    if (const auto wait = until(m_addresses, address); wait > Clock::duration::zero())
        return QStringLiteral("Demasiados intentos fallidos de ingreso desde %1; intente de nuevo en %2 s.")
            .arg(address, seconds(wait));
    return {};
}

void SignOnBrake::count(Record &record, int limit, Clock::time_point now, const QString &who) {
    // After a gap of more than an hour the old count is dropped first, so this failure counts as
    // number one.
    if (record.failures > 0 && now - record.lastFailure > Forget)
        record = Record();
    ++record.failures;
    record.lastFailure = now;
    if (record.failures < limit)
        return;
    // The lockouts run 60, 120, 240, 480, 960 and 1920 s; the seventh would be 60 * 64 = 3840 s
    // and is cut to 3600. Limiting the exponent to 6 keeps the shift small however many lockouts
    // follow.
    const auto lockout = std::min<Clock::duration>(FirstLockout * (1LL << qMin(record.lockouts, 6)), MaxLockout);
    record.lockedUntil = now + lockout;
    ++record.lockouts;
    // Counting starts again after a lockout, so the next one needs the full limit of failures.
    record.failures = 0;
    qWarning("quenza-appserver: sign-on locked for %s %s s after repeated failures", qPrintable(who),
             qPrintable(seconds(lockout)));
}

std::chrono::milliseconds SignOnBrake::failed(const QString &user, const QString &address, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    Record &byUser = m_users[user.toUpper()];
    Record &byAddress = m_addresses[address];
    count(byUser, UserLimit, now, QStringLiteral("user ") + user);
    count(byAddress, AddressLimit, now, QStringLiteral("address ") + address);
    const int inARow = qMax(byUser.failures, byAddress.failures);
    qWarning("quenza-appserver: failed sign-on for user %s from %s", qPrintable(user), qPrintable(address));
    // The longer of the two runs sets the delay. With a base of 250 ms, the first failure waits
    // 250 ms, the third 1000 ms and the sixth from one address 250 * 32 = 8000 ms. A run just
    // reset by its lockout counts as zero, and the lower bound keeps the shift from going
    // negative.
    const auto delay = m_baseDelay * (1LL << qBound(0, inARow - 1, 10));
    return std::min<std::chrono::milliseconds>(delay, MaxDelay);
}

void SignOnBrake::succeeded(const QString &user) {
    std::lock_guard lock(m_mutex);
    // Removes the user's failures and lockouts but leaves the address count, which goes on adding
    // up over other users.
    m_users.erase(user.toUpper());
}

void SignOnBrake::requireOpen(const QString &user, const QString &address) {
    const QString refusal = lockedOut(user, address);
    if (!refusal.isEmpty())
        throw Error(refusal);
}

void SignOnBrake::failAndWait(const QString &user, const QString &address) {
    // failed releases the mutex before the sleep begins, so only the calling thread waits and
    // other sign-ons can use the brake meanwhile.
    std::this_thread::sleep_for(failed(user, address));
}

} // namespace quenza::appserver
