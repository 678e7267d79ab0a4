/*
 * Tracks live sessions and the directory last listed per session and account, with one shared
 * entry per account under the empty id. The public methods take the mutex; newSession() and
 * isLive() also trigger the sweep that drops idle sessions together with their directories.
 */
#include "ftpservice/ClientListings.h"

#include <QRandomGenerator>

#include <array>
#include <limits>

namespace quenza::ftpservice {

namespace {
// Expired sessions are looked for at most this often.
constexpr auto kSweepInterval = std::chrono::minutes(1);
} // namespace

ClientListings::ClientListings(std::chrono::seconds sessionLifetime)
    : m_lifetime(sessionLifetime) {}

QString ClientListings::newSession() {
    std::array<quint32, 4> bits{};
    QRandomGenerator::system()->fillRange(bits.data(), qsizetype(bits.size()));
    QString id;
    for (const quint32 part : bits)
        id += QStringLiteral("%1").arg(part, 8, 16, QLatin1Char('0'));
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(m_mutex);
    forgetExpired(now);
    m_sessions[id] = now;
    return id;
}

bool ClientListings::isLive(const QString &id) {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(m_mutex);
    forgetExpired(now);
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end())
        return false;
    found->second = now;
    return true;
}

void ClientListings::remember(const ClientSession &client, const FtpAccount::Key &account, const QString &directory) {
    std::lock_guard lock(m_mutex);
    // A directory is stored only for a session still in m_sessions, because the sweep finds
    // directories through that map and would never remove an orphan.
    if (!client.id.isEmpty() && m_sessions.count(client.id) != 0)
        m_directories[{client.id, account}] = directory;
    if (!client.presented)
        m_directories[{QString(), account}] = directory;
}

std::optional<QString> ClientListings::lastListed(const ClientSession &client, const FtpAccount::Key &account) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_directories.find({client.presented ? client.id : QString(), account});
    if (found == m_directories.end())
        return std::nullopt;
    return found->second;
}

// The caller must hold m_mutex. Between sweeps a session past its lifetime still counts as live,
// and isLive() renews it.
void ClientListings::forgetExpired(Clock::time_point now) {
    if (now - m_lastSweep < kSweepInterval)
        return;
    m_lastSweep = now;
    for (auto session = m_sessions.begin(); session != m_sessions.end();) {
        if (now - session->second < m_lifetime) {
            ++session;
            continue;
        }
        const QString &id = session->first;
        // Keys sort by session id first, so this smallest possible account key finds the first
        // directory of the session and the rest follow it directly.
        auto directory =
            m_directories.lower_bound({id, FtpAccount::Key{QString(), std::numeric_limits<int>::min(), QString()}});
        while (directory != m_directories.end() && directory->first.first == id)
            directory = m_directories.erase(directory);
        // Erased last, since id refers to the key inside this map node.
        session = m_sessions.erase(session);
    }
}

} // namespace quenza::ftpservice
