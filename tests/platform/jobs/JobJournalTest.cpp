/*
 * Runs JobJournal against temporary folders and reads the files back as raw bytes, so the line
 * format itself is under test: tab-separated columns, one entry per line, one file per day. An
 * entry without its own time takes the clock given to the journal, which fixes the day and so the
 * file. Two tests fork a child process, one to compete for the same file and one to hit a size
 * limit. The parent waits for the child before it reads, and the limit test learns the child's
 * verdict from its exit code.
 */
#include "platform/Job.h"
#include "platform/JobJournal.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quenza {
namespace {

// Splitting "a\nb\n" gives "a", "b" and an empty piece after the final break; that piece is
// dropped, so the result has two lines. A last line without a break is kept, which lets a broken
// line be seen. A file that cannot be opened gives an empty list, so the callers' size checks fail
// instead of a crash.
QList<QByteArray> linesOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// A null time leaves the moment to the journal's clock; a given time takes precedence over it. The
// digest is held as raw bytes here and is expected as hexadecimal text in the file.
JournalEntry entry(const QString &source, const QDateTime &time = {}) {
    JournalEntry e;
    e.time = time;
    e.operation = QStringLiteral("Clasificar");
    e.action = QStringLiteral("copia");
    e.source = source;
    e.destination = QStringLiteral("/destino/a.txt");
    e.bytes = 5;
    e.sha256 = QByteArray::fromHex("2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
    e.result = QStringLiteral("HECHO");
    return e;
}

TEST(JobJournal, WritesOneLinePerFileWithEveryFieldIntoTheFileOfItsDay) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Diario"));
    // Half a second before midnight: one second more is 00:00:00.500 on 7 May. The journal's
    // lambda captures this variable by reference, so changing it moves the journal's clock.
    QDateTime now(QDate(2024, 5, 6), QTime(23, 59, 59, 500));
    JobJournal journal(folder, [&] { return now; });

    // record() returns an optional error text, so a false value means the line was written.
    ASSERT_FALSE(journal.record(entry(QStringLiteral("/origen/a.txt"))));
    now = now.addSecs(1); // the next day
    ASSERT_FALSE(journal.record(entry(QStringLiteral("/origen/b.txt"))));
    // The clock is already on 7 May, but the entry's own time is 6 May at 8:00. It has to land in
    // the file of the 6th, after a.txt, which makes lines follow the order of writing and not that
    // of their times.
    ASSERT_FALSE(journal.record(entry(QStringLiteral("/origen/c.txt"), QDateTime(QDate(2024, 5, 6), QTime(8, 0)))));

    const QList<QByteArray> first = linesOf(journal.fileFor(QDate(2024, 5, 6)));
    ASSERT_EQ(first.size(), 2);
    // Nine columns: the empty reason still has its tab before it, so the count is the same for
    // every entry.
    EXPECT_EQ(
        first.at(0).split('\t'),
        (QList<QByteArray>{QDateTime(QDate(2024, 5, 6), QTime(23, 59, 59, 500)).toString(Qt::ISODateWithMs).toUtf8(),
                           "Clasificar", "copia", "/origen/a.txt", "/destino/a.txt", "5",
                           "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824", "HECHO", ""}));
    EXPECT_TRUE(first.at(1).contains("/origen/c.txt"));
    const QList<QByteArray> second = linesOf(journal.fileFor(QDate(2024, 5, 7)));
    ASSERT_EQ(second.size(), 1);
    EXPECT_TRUE(second.at(0).contains("/origen/b.txt"));
    EXPECT_EQ(journal.today(), journal.fileFor(QDate(2024, 5, 7)));
    // The journal lists the user's file names, so only the owner may read or write it; the mask
    // leaves out the file-type bits.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(journal.today()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(JobJournal, NamesWithLineBreaksAndTabsStayOnOneLine) {
    JournalEntry e = entry(QStringLiteral("/origen/uno\ndos\tres\\cuatro\r"));
    e.reason = QStringLiteral("ya existe");
    const QByteArray line = JobJournal::line(e);
    EXPECT_FALSE(line.contains('\n'));
    // The backslash is escaped too. Otherwise a name holding a real backslash followed by "n"
    // could not be told from an escaped line break when read back.
    EXPECT_EQ(line.split('\t').at(3), "/origen/uno\\ndos\\tres\\\\cuatro\\r");
    EXPECT_EQ(line.split('\t').at(8), "ya existe");

    QTemporaryDir dir;
    JobJournal journal(dir.path(), [] { return QDateTime(QDate(2024, 5, 6), QTime(8, 0)); });
    ASSERT_FALSE(journal.record(e));
    // read() undoes the escaping, so the source has to come back exactly as it went in, line
    // break, tab and all.
    const QList<QStringList> read = journal.read(QDate(2024, 5, 6));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.at(0).at(3), e.source);
    EXPECT_EQ(read.at(0).at(8), e.reason);
}

TEST(JobJournal, AnUnwritableFolderIsReportedNotRaised) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("Diario")));
    // Opening for writing creates the file on disk, so no directory can be made at that path.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    JobJournal journal(blocker.fileName());
    const std::optional<QString> error = journal.record(entry(QStringLiteral("/a")));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(blocker.fileName())) << error->toStdString();
}

// Two processes appending at once: every line arrives whole, none lost.
TEST(JobJournal, ConcurrentWritersNeverMixTheirLines) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QDate day(2024, 5, 6);
    constexpr int perWriter = 2000;
    // Each process builds its own JobJournal, so no lock inside one object can keep the lines
    // apart. The repeated number varies the length: 7 gives 20 digits, 1999 gives 80.
    const auto writeMany = [&](const QString &who) {
        JobJournal journal(folder, [&] { return QDateTime(day, QTime(12, 0)); });
        for (int i = 0; i < perWriter; ++i)
            journal.record(entry(who + QString::number(i).repeated(20)));
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips destructors: a normal return would remove the
    // temporary folder while the parent still writes in it.
    if (child == 0) {
        writeMany(QStringLiteral("/hijo/"));
        ::_exit(0);
    }
    writeMany(QStringLiteral("/padre/"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const QList<QByteArray> lines = linesOf(JobJournal(folder).fileFor(day));
    ASSERT_EQ(lines.size(), 2 * perWriter);
    // A line cut or merged with another would have more or fewer than nine columns.
    for (const QByteArray &line : lines)
        ASSERT_EQ(line.split('\t').size(), 9) << line.constData();
}

// A file-size limit makes the system take only part of a line, then refuse the rest, as a full disk
// does. The job's closing line says its journal is incomplete, and the next line, once there is
// room again, is a line of its own rather than the end of the broken one.
TEST(JobJournal, ALineTheSystemTookOnlyPartOfIsReportedAndNeverRunsIntoTheNext) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QDate day(2024, 5, 6);
    const QString file = JobJournal(folder).fileFor(day);
    // The size limit belongs to a process, so it is set in a child and the test program keeps its
    // own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Past the limit a write fails with EFBIG instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        JobJournal journal(folder, [&] { return QDateTime(day, QTime(12, 0)); });
        Job job(QStringLiteral("Prueba"), &journal);
        // Only the soft limit changes. The hard limit stays as it was, which is what allows the
        // child to raise the soft one again later.
        const auto limit = [](rlim_t bytes) {
            rlimit limits{};
            ::getrlimit(RLIMIT_FSIZE, &limits);
            limits.rlim_cur = bytes;
            return ::setrlimit(RLIMIT_FSIZE, &limits) == 0;
        };
        const auto copy = [](JobReport &report, const QString &name) {
            report.beginFile(name, QStringLiteral("/destino/a.txt"), 1);
            report.addBytes(1);
            report.endFile(FileResult::Done, {}, {});
        };
        job.run([&](JobReport &report) {
            copy(report, QStringLiteral("/origen/uno"));
            // Room for the time and the first letters of the operation.
            if (!limit(rlim_t(QFileInfo(file).size() + 28)))
                ::_exit(3);
            copy(report, QStringLiteral("/origen/dos"));
            if (QFileInfo(file).size() <= 0 || !limit(RLIM_INFINITY))
                ::_exit(4);
            copy(report, QStringLiteral("/origen/tres"));
        });
        // The job exists only in the child's memory, so its closing line is checked here and the
        // answer travels in the exit code.
        const bool said = job.closingLine().contains(
            QStringLiteral("El diario de transferencias no está completo: No se puede escribir en el diario"));
        ::_exit(said ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by exiting and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no limit, 4: no limit lifted, 5: the closing line does not say it";
    const QList<QByteArray> lines = linesOf(file);
    ASSERT_EQ(lines.size(), 3) << lines.join("|").constData();
    EXPECT_TRUE(lines.at(0).contains("/origen/uno"));
    // The 28 bytes allowed hold 23 of time, one tab and the four letters "Prue", hence two
    // columns.
    EXPECT_EQ(lines.at(1).split('\t').size(), 2) << "what the system took of the second line";
    EXPECT_EQ(lines.at(2).split('\t').size(), 9) << lines.at(2).constData();
    EXPECT_TRUE(lines.at(2).contains("/origen/tres"));
}

} // namespace
} // namespace quenza
