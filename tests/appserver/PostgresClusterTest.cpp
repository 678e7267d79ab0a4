// The private PostgreSQL clusters of test runs: one whose run was killed keeps its server running
// until the next run's cluster stops and removes it; a live run's cluster is never touched.

#include "support/TestEnvironment.h"
#include "support/postgres/PostgresCluster.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>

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

    {
        const quenza::test::PostgresCluster next;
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
