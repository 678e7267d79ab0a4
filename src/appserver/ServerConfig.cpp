/*
 * Reads the server's INI file into an object in memory, answers lookups from that object, and
 * writes single database profiles back. Loading takes the scalar settings from the server section
 * first and then turns each remaining section into a profile, so one profile with an unknown
 * driver makes the whole load fail. A default profile that has no section is made up on demand as
 * the embedded SQLite file. Saving writes the file first and changes the list in memory only after
 * the write has succeeded.
 */
#include "appserver/ServerConfig.h"

#include "appserver/PasswordHash.h"
#include "platform/Errors.h"
#include "platform/QuenzaPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace quenza::appserver {

namespace {

const QString ServerSection = QStringLiteral("Server");

// Base for each section that is read, and the answer when the default profile has no section. The
// driver keeps the struct's QSQLITE, and the file is the same whatever the name, so a section with
// neither Driver nor Database uses the embedded database.
DatabaseProfile embeddedProfile(const QString &name) {
    DatabaseProfile profile;
    profile.name = name;
    profile.database = ServerConfig::serverFolder() + QStringLiteral("/quenza.db");
    return profile;
}

} // namespace

// The exact comparison is enough for loaded profiles because load() upper-cases the driver.
QString DatabaseProfile::engineName() const {
    return driver == QLatin1String("QPSQL") ? QStringLiteral("PG") : QStringLiteral("SQLITE");
}

QString ServerConfig::serverFolder() {
    return paths::underHome(QStringLiteral("AppServer"));
}

QString ServerConfig::defaultFilePath() {
    return serverFolder() + QStringLiteral("/appserver.ini");
}

ServerConfig ServerConfig::load() {
    return load(defaultFilePath());
}

ServerConfig ServerConfig::load(const QString &filePath) {
    ServerConfig config;
    config.m_filePath = filePath;
    QSettings settings(filePath, QSettings::IniFormat);
    // A file that does not exist is no error to QSettings: the load goes on and every setting
    // takes its default.
    if (settings.status() != QSettings::NoError)
        throw Error(QStringLiteral("Cannot read the server configuration %1").arg(filePath));
    settings.beginGroup(ServerSection);
    config.m_defaultProfile = settings.value(QStringLiteral("DefaultProfile"), config.m_defaultProfile).toString();
    config.m_shortDateFormat = settings.value(QStringLiteral("ShortDateFormat"), config.m_shortDateFormat).toString();
    config.m_port = settings.value(QStringLiteral("Port"), DefaultPort).toInt();
    config.m_passwordIterations =
        qMax(1, settings.value(QStringLiteral("PasswordIterations"), password::DefaultIterations).toInt());
    // The floor is 0 here, not 1, because 0 is a valid setting that turns the idle release off.
    config.m_sessionIdleMinutes =
        qMax(0, settings.value(QStringLiteral("SessionIdleMinutes"), config.m_sessionIdleMinutes).toInt());
    // toInt() gives 0 for text that is no number, so both MaxSessions=abc and MaxSessions=-5 end
    // up as 1.
    config.m_maxSessions = qMax(1, settings.value(QStringLiteral("MaxSessions"), config.m_maxSessions).toInt());
    config.m_maxRequestMegabytes =
        qMax(1, settings.value(QStringLiteral("MaxRequestMegabytes"), config.m_maxRequestMegabytes).toInt());
    config.m_failedSignOnDelayMs =
        qMax(1, settings.value(QStringLiteral("FailedSignOnDelayMs"), config.m_failedSignOnDelayMs).toInt());
    config.m_maxUnsignedPerAddress =
        qMax(1, settings.value(QStringLiteral("MaxUnsignedPerAddress"), config.m_maxUnsignedPerAddress).toInt());
    // childGroups() lists the groups below the current one, so the server group must be closed
    // first or no profile would be found.
    settings.endGroup();
    for (const QString &group : settings.childGroups()) {
        if (group.compare(ServerSection, Qt::CaseInsensitive) == 0)
            continue;
        settings.beginGroup(group);
        DatabaseProfile profile = embeddedProfile(group);
        // Upper-casing lets Driver=qpsql pass the exact check below.
        profile.driver = settings.value(QStringLiteral("Driver"), profile.driver).toString().toUpper();
        profile.database = settings.value(QStringLiteral("Database"), profile.database).toString();
        profile.host = settings.value(QStringLiteral("Host")).toString();
        profile.port = settings.value(QStringLiteral("Port"), 0).toInt();
        profile.user = settings.value(QStringLiteral("User")).toString();
        profile.options = settings.value(QStringLiteral("Options")).toString();
        settings.endGroup();
        if (profile.driver != QLatin1String("QSQLITE") && profile.driver != QLatin1String("QPSQL"))
            throw Error(QStringLiteral("Database profile %1 of %2 names an unknown driver %3")
                            .arg(group, filePath, profile.driver));
        config.m_profiles.append(profile);
    }
    return config;
}

// Follows the file that was loaded, not the default folder: a configuration at /srv/a/x.ini has
// its key at /srv/a/server.key.
QString ServerConfig::keyFile() const {
    return QFileInfo(m_filePath).absolutePath() + QStringLiteral("/server.key");
}

std::optional<DatabaseProfile> ServerConfig::profile(const QString &name) const {
    const QString wanted = name.trimmed().isEmpty() ? m_defaultProfile : name.trimmed();
    for (const DatabaseProfile &p : m_profiles) {
        if (p.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return p;
    }
    // Reached only when the default has no section of its own; any other unknown name gives
    // nullopt.
    if (wanted.compare(m_defaultProfile, Qt::CaseInsensitive) == 0)
        return embeddedProfile(m_defaultProfile);
    return std::nullopt;
}

QStringList ServerConfig::profileNames() const {
    QStringList names;
    for (const DatabaseProfile &p : m_profiles)
        names.append(p.name);
    // A default without a section is still usable through profile(), so it is listed too, and
    // first.
    if (!names.contains(m_defaultProfile, Qt::CaseInsensitive))
        names.prepend(m_defaultProfile);
    return names;
}

void ServerConfig::saveProfile(const DatabaseProfile &profile) {
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.beginGroup(profile.name);
    settings.setValue(QStringLiteral("Driver"), profile.driver);
    settings.setValue(QStringLiteral("Database"), profile.database);
    if (!profile.host.isEmpty())
        settings.setValue(QStringLiteral("Host"), profile.host);
    if (profile.port != 0)
        settings.setValue(QStringLiteral("Port"), profile.port);
    if (!profile.user.isEmpty())
        settings.setValue(QStringLiteral("User"), profile.user);
    if (!profile.options.isEmpty())
        settings.setValue(QStringLiteral("Options"), profile.options);
    settings.endGroup();
    // Forces the write now, so that a failure shows in status() rather than passing unseen when
    // the object is destroyed.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Error(QStringLiteral("Cannot write the server configuration %1").arg(m_filePath));
    // Drops an entry whose name differs only in case, since profile() would return the older one
    // first. A replaced profile moves to the end of the list.
    m_profiles.removeIf(
        [&](const DatabaseProfile &p) { return p.name.compare(profile.name, Qt::CaseInsensitive) == 0; });
    m_profiles.append(profile);
}

} // namespace quenza::appserver
