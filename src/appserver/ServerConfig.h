#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quenza::appserver {

// A database the server can sign users on to. SQLite needs only the file; PostgreSQL takes the
// host, port, database and user, and its password from libpq's own sources (PGPASSWORD or the
// ~/.pgpass file), so no password is kept in the server's configuration.
struct DatabaseProfile {
    QString name;
    QString driver = QStringLiteral("QSQLITE"); // QSQLITE or QPSQL
    QString database;                           // file path (SQLite) or database name
    QString host;
    int port = 0;
    QString user;
    QString options; // driver connect options

    // "SQLITE" or "PG": the engine name of the sign-on answer.
    QString engineName() const;
};

// The server's configuration file, $QUENZA_HOME/AppServer/appserver.ini (a readable INI file):
//
//   [Server]
//   DefaultProfile=QUENZA
//   ShortDateFormat=dd/mm/yyyy
//   Port=57140
//   PasswordIterations=600000
//   SessionIdleMinutes=30      (the daemon releases a session idle this long; 0: never)
//   MaxSessions=256            (sessions the daemon serves at once)
//   MaxRequestMegabytes=64     (largest request the daemon accepts)
//   MaxUnsignedPerAddress=8    (sessions one address may hold before signing on; each has 10 s)
//   FailedSignOnDelayMs=250    (the first failed sign-on's delay; it doubles with each one after)
//   [QUENZA]
//   Driver=QSQLITE
//   Database=/home/me/Quenza/AppServer/quenza.db
//
// Every section but [Server] is a database profile. Without a file (or without the default
// profile's section) the default profile is the embedded SQLite file under the server folder.
class ServerConfig {
public:
    static constexpr int DefaultPort = 57140;

    static QString serverFolder(); // $QUENZA_HOME/AppServer
    static QString defaultFilePath();
    static ServerConfig load(); // the default file
    static ServerConfig load(const QString &filePath);

    QString defaultProfileName() const { return m_defaultProfile; }
    QString shortDateFormat() const { return m_shortDateFormat; }
    int port() const { return m_port; }
    int passwordIterations() const { return m_passwordIterations; }
    int sessionIdleMinutes() const { return m_sessionIdleMinutes; }
    int maxSessions() const { return m_maxSessions; }
    int maxRequestMegabytes() const { return m_maxRequestMegabytes; }
    int maxUnsignedPerAddress() const { return m_maxUnsignedPerAddress; }
    int failedSignOnDelayMs() const { return m_failedSignOnDelayMs; }
    const QString &filePath() const { return m_filePath; }
    QString keyFile() const; // the secrets key, beside the configuration file

    // Case-insensitive; an empty name gives the default profile.
    std::optional<DatabaseProfile> profile(const QString &name) const;
    QStringList profileNames() const;

    // Adds or replaces a profile and saves the file.
    void saveProfile(const DatabaseProfile &profile);

private:
    QString m_filePath;
    QString m_defaultProfile = QStringLiteral("QUENZA");
    QString m_shortDateFormat = QStringLiteral("dd/mm/yyyy");
    int m_port = DefaultPort;
    int m_passwordIterations = 600000;
    int m_sessionIdleMinutes = 30;
    int m_maxSessions = 256;
    int m_maxRequestMegabytes = 64;
    int m_maxUnsignedPerAddress = 8;
    int m_failedSignOnDelayMs = 250;
    QList<DatabaseProfile> m_profiles;
};

} // namespace quenza::appserver
