// The private PostgreSQL clusters of test runs: one whose run was killed keeps its server running
// until the next run's cluster stops and removes it; a live run's cluster is never touched. A
// folder without an owner record goes once it was left long enough, never while it is new.

#include "support/TestEnvironment.h"
#include "support/postgres/PostgresCluster.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace quenza::appserver::test {
namespace {

bool runs(qint64 pid) {
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH))
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return !stat.open(QIODevice::ReadOnly) || !stat.readAll().contains(") Z ");
}

// A process holding a cluster (postgres_cluster_holder).
struct Holder {
    QProcess process;
    QString folder;

    Holder() {
        process.start(quenza::test::builtBinary(QStringLiteral("postgres_cluster_holder")), {});
        process.waitForStarted();
        // Creating a cluster takes a while on a loaded machine; the holder says when it serves.
        const QDeadlineTimer deadline(std::chrono::minutes(3));
        while (!process.canReadLine() && process.state() == QProcess::Running && !deadline.hasExpired())
            process.waitForReadyRead(1000);
        const QString socket = QString::fromLocal8Bit(process.readLine()).trimmed();
        if (!socket.isEmpty())
            folder = QFileInfo(socket).path();
    }
    ~Holder() {
        process.closeWriteChannel();
        process.waitForFinished(60'000);
    }

    // The server's process, as its data folder names it.
    qint64 server() const {
        QFile pidFile(folder + QStringLiteral("/data/postmaster.pid"));
        return pidFile.open(QIODevice::ReadOnly) ? pidFile.readLine().trimmed().toLongLong() : 0;
    }
};

// A cluster's folder without an owner record and without a server, as a run of an earlier version
// or a removal cut short leaves it: its data folder begun, `age` since anything in it changed.
QString ownerlessFolder(std::chrono::seconds age) {
    QByteArray pattern = "/tmp/quenza-pg-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    const QString folder = QString::fromLocal8Bit(pattern);
    QDir(folder).mkpath(QStringLiteral("data/base"));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch() - age);
    const timespec then{static_cast<time_t>(seconds.count()), 0};
    const timespec times[2]{then, then};
    for (const QString &path :
         QStringList{folder + QStringLiteral("/data/base"), folder + QStringLiteral("/data"), folder})
        ::utimensat(AT_FDCWD, path.toLocal8Bit().constData(), times, 0);
    return folder;
}

TEST(PostgresClusterTest, ANewClusterRemovesThoseOfKilledRunsAndLeavesThoseOfLiveRuns) {
    if (quenza::test::PostgresCluster::binaryFolder().isEmpty())
        GTEST_SKIP() << "PostgreSQL is not installed: no initdb and pg_ctl under /usr/lib/postgresql or on PATH";
    if (!qEnvironmentVariableIsEmpty("QUENZA_TEST_POSTGRES"))
        GTEST_SKIP() << "the clusters are tested in the run without PostgreSQL";
    Holder killed;
    Holder live;
    ASSERT_FALSE(killed.folder.isEmpty()) << killed.process.readAllStandardError().toStdString();
    ASSERT_FALSE(live.folder.isEmpty()) << live.process.readAllStandardError().toStdString();
    const qint64 leftServer = killed.server();
    const qint64 liveServer = live.server();
    ASSERT_TRUE(runs(leftServer));
    killed.process.kill();
    ASSERT_TRUE(killed.process.waitForFinished(60'000));
    // Another run's new cluster, started meanwhile, may already have removed it.
    EXPECT_TRUE(runs(leftServer) || !QFileInfo::exists(killed.folder))
        << "the server ended with its run: nothing is left to remove";

    const QString left = ownerlessFolder(std::chrono::hours(2));
    const QString recent = ownerlessFolder(std::chrono::seconds(0));
    ASSERT_FALSE(left.isEmpty() || recent.isEmpty());
    const auto removeRecent = qScopeGuard([&] { QDir(recent).removeRecursively(); });

    {
        const quenza::test::PostgresCluster next;
        EXPECT_FALSE(QFileInfo::exists(left)) << "a folder left without an owner record stays";
        EXPECT_TRUE(QFileInfo::exists(recent)) << "a folder just made, its owner not yet recorded, was removed";
        // Another run's new cluster may be removing it at this moment, in which case this one
        // leaves it to that run; either way it is gone shortly after.
        const QDeadlineTimer removal(std::chrono::seconds(60));
        while ((runs(leftServer) || QFileInfo::exists(killed.folder)) && !removal.hasExpired())
            QThread::msleep(100);
        EXPECT_FALSE(runs(leftServer));
        EXPECT_FALSE(QFileInfo::exists(killed.folder));
        EXPECT_TRUE(runs(liveServer));
        EXPECT_TRUE(QFileInfo::exists(live.folder + QStringLiteral("/data/postmaster.pid")));
    }
    live.process.closeWriteChannel();
    ASSERT_TRUE(live.process.waitForFinished(60'000));
    EXPECT_FALSE(QFileInfo::exists(live.folder));
}

} // namespace
} // namespace quenza::appserver::test
