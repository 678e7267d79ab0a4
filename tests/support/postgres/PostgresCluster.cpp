#include "support/postgres/PostgresCluster.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QVersionNumber>

#include <cerrno>
#include <csignal>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace quenza::test {

namespace {

const QString SuperUser = QStringLiteral("quenza");
const QString DatabaseName = QStringLiteral("quenza_test");
constexpr int ToolTimeoutMs = 120'000;

int freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("PostgreSQL cluster: no free loopback port");
    return probe.serverPort();
}

// The unprivileged account the server runs as when the tests run as root.
QString systemUser() {
    for (const char *name : {"postgres", "quenzapg"}) {
        if (getpwnam(name))
            return QString::fromLatin1(name);
    }
    QProcess useradd;
    useradd.start(QStringLiteral("useradd"),
                  {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--home-dir"),
                   QStringLiteral("/nonexistent"), QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                   QStringLiteral("quenzapg")});
    if (!useradd.waitForFinished(ToolTimeoutMs) || useradd.exitCode() != 0)
        throw std::runtime_error("PostgreSQL cluster: cannot create the system user quenzapg: " +
                                 useradd.readAllStandardError().toStdString());
    return QStringLiteral("quenzapg");
}

// The file in a cluster's folder that names the test process owning it:
// "<pid> <start time> <pid namespace>".
const QString OwnerFile = QStringLiteral("owner");

// Process numbers mean something only within one pid namespace (a container shares /tmp at times).
QByteArray pidNamespace() {
    return QFile::symLinkTarget(QStringLiteral("/proc/self/ns/pid")).toLocal8Bit();
}

// When the process started, in clock ticks since boot (field 22 of /proc/<pid>/stat): empty when
// it has ended (also a zombie not reaped yet), nothing when this process may not see it.
std::optional<QByteArray> startOf(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return QByteArray();
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    const qsizetype nameEnd = text.lastIndexOf(')');
    // After the name: the state (field 3), then fields 4 to 22.
    const QList<QByteArray> fields = text.mid(nameEnd + 2).split(' ');
    if (nameEnd < 0 || fields.size() < 20)
        return std::nullopt;
    return fields.at(0) == "Z" ? QByteArray() : fields.at(19);
}

void recordOwner(const QString &folder) {
    QSaveFile record(folder + QLatin1Char('/') + OwnerFile);
    if (!record.open(QIODevice::WriteOnly) ||
        record.write(QByteArray::number(::getpid()) + ' ' + startOf(::getpid()).value_or(QByteArray()) + ' ' +
                     pidNamespace() + '\n') < 0 ||
        !record.commit())
        throw std::runtime_error("PostgreSQL cluster: cannot record its owner: " + record.errorString().toStdString());
}

// Whether the owner a cluster's folder records has ended: its process is gone, or the process of
// that number started at another time (the number was given again). When in doubt (no record
// yet, another pid namespace, a process this one may not see), it runs.
bool ownerEnded(const QString &folder) {
    QFile record(folder + QLatin1Char('/') + OwnerFile);
    if (!record.open(QIODevice::ReadOnly))
        return false; // an older run's folder, or one being set up
    const QList<QByteArray> fields = record.readAll().trimmed().split(' ');
    bool isNumber = false;
    const pid_t owner = pid_t(fields.value(0).toLongLong(&isNumber));
    if (!isNumber || owner <= 0 || fields.value(2) != pidNamespace())
        return false;
    const std::optional<QByteArray> started = startOf(owner);
    return started && (started->isEmpty() || *started != fields.value(1));
}

// Whether a folder that records no owner was left for good: nothing in it changed for the grace
// period (its own entries and the data folder's).
bool ownerlessAndLeft(const QString &folder) {
    if (QFileInfo::exists(folder + QLatin1Char('/') + OwnerFile))
        return false;
    const QDateTime leftSince = QDateTime::currentDateTimeUtc().addSecs(
        -std::chrono::duration_cast<std::chrono::seconds>(PostgresCluster::OwnerlessGrace).count());
    for (const QString &path : QStringList{folder, folder + QStringLiteral("/data")}) {
        const QFileInfo info(path);
        if (info.exists() && info.lastModified().toUTC() > leftSince)
            return false;
    }
    return true;
}

// The suffix a cluster's folder gets while a run removes it, followed by that run's process number.
const QString RemovingMark = QStringLiteral(".removing-");

// Whether `folder` is being removed by a run that still runs.
bool removalUnderWay(const QString &folder) {
    const qsizetype mark = folder.lastIndexOf(RemovingMark);
    if (mark < 0)
        return false;
    bool isNumber = false;
    const pid_t remover = pid_t(folder.mid(mark + RemovingMark.size()).toLongLong(&isNumber));
    return isNumber && remover > 0 && (::kill(remover, 0) == 0 || errno == EPERM);
}

// Removes a cluster's folder. Clean-ups of several runs may meet on one folder, and two removals of
// one tree leave its emptied folders behind (each gives up on a folder once an entry vanished under
// it), so the folder is first renamed: only the run whose rename succeeds removes it.
void removeFolder(const QString &folder) {
    const QString claimed = folder + RemovingMark + QString::number(::getpid());
    if (::rename(QFile::encodeName(folder).constData(), QFile::encodeName(claimed).constData()) != 0)
        return; // already gone, or another run removes it
    QDir(claimed).removeRecursively();
}

// Whether the server process that `dataFolder`'s postmaster.pid names runs on that folder (a
// server runs in its data folder), so that a stale number given to another process is left be.
bool serverRunsOn(const QString &dataFolder) {
    QFile pidFile(dataFolder + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    bool isNumber = false;
    const qint64 server = pidFile.readLine().trimmed().toLongLong(&isNumber);
    return isNumber && server > 0 &&
           QFileInfo(QStringLiteral("/proc/%1/cwd").arg(server)).canonicalFilePath() ==
               QFileInfo(dataFolder).canonicalFilePath();
}

} // namespace

struct PostgresCluster::State {
    QString folder;
    QString binaries;
    QString runAs; // empty: the current user
    int port = 0;
    int maxConnections = 100;

    QString dataFolder() const { return folder + QStringLiteral("/data"); }
    QString socketFolder() const { return folder + QStringLiteral("/socket"); }

    // Runs one PostgreSQL tool, as the cluster's user; returns its output or throws with it.
    QString run(const QString &tool, const QStringList &arguments) const {
        QString program = binaries + QLatin1Char('/') + tool;
        QStringList all = arguments;
        if (!runAs.isEmpty()) {
            all.prepend(program);
            all = QStringList{QStringLiteral("-u"), runAs, QStringLiteral("--")} + all;
            program = QStringLiteral("runuser");
        }
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(folder);
        process.start(program, all);
        const bool finished = process.waitForFinished(ToolTimeoutMs);
        const QString output = QString::fromLocal8Bit(process.readAll());
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            throw std::runtime_error(
                QStringLiteral("PostgreSQL cluster: %1 failed: %2").arg(tool, output).toStdString());
        return output;
    }

    // Stops the servers and removes the folders of clusters whose owner ended, this user's only
    // (as root, any).
    static void removeThoseOfEndedRuns(const QString &binaries);

    // Stops the server if it runs and removes the folder.
    void shutdown() noexcept {
        try {
            run(QStringLiteral("pg_ctl"),
                {QStringLiteral("--pgdata"), dataFolder(), QStringLiteral("--mode"), QStringLiteral("immediate"),
                 QStringLiteral("--wait"), QStringLiteral("stop")});
        } catch (const std::exception &) {
            // A server that did not start has nothing to stop; its folder goes all the same.
        }
        removeFolder(folder);
    }

    void start();
};

QString PostgresCluster::binaryFolder() {
    QVersionNumber newest;
    QString found;
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    for (const QString &entry : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = versions.filePath(entry) + QStringLiteral("/bin");
        const QVersionNumber version = QVersionNumber::fromString(entry);
        if (QFileInfo::exists(bin + QStringLiteral("/initdb")) && version > newest) {
            newest = version;
            found = bin;
        }
    }
    if (!found.isEmpty())
        return found;
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (initdb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pg_ctl")).isEmpty())
        return {};
    return QFileInfo(initdb).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

PostgresCluster::PostgresCluster(int maxConnections)
    : d(std::make_unique<State>()) {
    d->maxConnections = maxConnections;
    d->binaries = binaryFolder();
    if (d->binaries.isEmpty())
        throw std::runtime_error("PostgreSQL cluster: initdb and pg_ctl are not installed");
    State::removeThoseOfEndedRuns(d->binaries);
    QByteArray pattern = "/tmp/quenza-pg-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("PostgreSQL cluster: cannot create a folder under /tmp");
    d->folder = QString::fromLocal8Bit(pattern);
    try {
        recordOwner(d->folder);
        d->start();
    } catch (...) {
        d->shutdown();
        throw;
    }
}

void PostgresCluster::State::removeThoseOfEndedRuns(const QString &binaries) {
    const bool root = geteuid() == 0;
    const QDir temporary(QStringLiteral("/tmp"));
    for (const QFileInfo &entry : temporary.entryInfoList({QStringLiteral("quenza-pg-*")},
                                                          QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if ((!root && entry.ownerId() != geteuid()) || removalUnderWay(entry.filePath()))
            continue;
        const bool ended = ownerEnded(entry.filePath());
        if (!ended && !ownerlessAndLeft(entry.filePath()))
            continue;
        State leftover;
        leftover.folder = entry.filePath();
        leftover.binaries = binaries;
        if (!serverRunsOn(leftover.dataFolder())) {
            removeFolder(leftover.folder);
            continue;
        }
        // A server on a folder without an owner record may serve a live run of an earlier version.
        if (!ended)
            continue;
        if (root)
            leftover.runAs = QFileInfo(leftover.dataFolder()).owner();
        leftover.shutdown();
    }
}

void PostgresCluster::State::start() {
    QDir(folder).mkpath(QStringLiteral("socket"));
    if (geteuid() == 0) {
        runAs = systemUser();
        const passwd *account = getpwnam(runAs.toLocal8Bit().constData());
        for (const QString &path : {folder, socketFolder()}) {
            if (!account || chown(path.toLocal8Bit().constData(), account->pw_uid, account->pw_gid) != 0)
                throw std::runtime_error("PostgreSQL cluster: cannot hand the folder to " + runAs.toStdString());
        }
    }
    port = freeLoopbackPort();
    run(QStringLiteral("initdb"),
        {QStringLiteral("--pgdata"), dataFolder(), QStringLiteral("--username"), SuperUser, QStringLiteral("--auth"),
         QStringLiteral("trust"), QStringLiteral("--encoding"), QStringLiteral("UTF8"), QStringLiteral("--locale"),
         QStringLiteral("C"), QStringLiteral("--no-sync")});
    // Only a Unix socket in the cluster's own folder: nothing else on the machine can reach the
    // trusting server. Durability settings are off: the cluster is thrown away.
    const QString serverOptions =
        QStringLiteral("-c listen_addresses='' -c unix_socket_directories='%1' -p %2 -c fsync=off "
                       "-c synchronous_commit=off -c full_page_writes=off -c max_connections=%3")
            .arg(socketFolder())
            .arg(port)
            .arg(maxConnections);
    run(QStringLiteral("pg_ctl"),
        {QStringLiteral("--pgdata"), dataFolder(), QStringLiteral("--log"), folder + QStringLiteral("/server.log"),
         QStringLiteral("--wait"), QStringLiteral("--timeout"), QStringLiteral("60"), QStringLiteral("--options"),
         serverOptions, QStringLiteral("start")});
    run(QStringLiteral("createdb"), {QStringLiteral("--host"), socketFolder(), QStringLiteral("--port"),
                                     QString::number(port), QStringLiteral("--username"), SuperUser, DatabaseName});
}

PostgresCluster::~PostgresCluster() {
    d->shutdown();
}

QString PostgresCluster::socketFolder() const {
    return d->socketFolder();
}

int PostgresCluster::port() const {
    return d->port;
}

QString PostgresCluster::user() const {
    return SuperUser;
}

QString PostgresCluster::database() const {
    return DatabaseName;
}

} // namespace quenza::test
