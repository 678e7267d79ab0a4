/*
 * Runs folder and file transfers, moves to the trash and lookups that ignore letter case on real
 * temporary trees, then checks what is left on disk, in the journal and in the job's counts. The
 * fixture builds one small source tree; a test adds what it needs, queues answers for the
 * questions it expects, installs them for its scope and calls the transfer. Calls made through a
 * Job also give progress, an outcome and journal lines, and a stepping clock lets a test cancel at
 * a chosen point of that progress. Tests that need a second file system or a mount skip themselves
 * without it.
 */
#include "OperationTestSupport.h"

#include "platform/Errors.h"
#include "platform/Shell.h"
#include "support/ScriptedPrompts.h"

#include "platform/Job.h"
#include "platform/JobJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza {
namespace {

using test::filesBelow;
using test::readFile;
using test::ScriptedPrompts;
using test::trashedNames;
using test::writeFile;

class ShellTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on paths
        // below an invalid folder.
        ASSERT_TRUE(m_dir.isValid());
        source = m_dir.filePath(QStringLiteral("origen/NOMINA"));
        destination = m_dir.filePath(QStringLiteral("destino"));
        writeFile(source + QStringLiteral("/a.txt"), "alfa");
        writeFile(source + QStringLiteral("/sub/b.txt"), "beta");
        // filesBelow lists files only, so an empty folder lost in a transfer would go unnoticed
        // there; the tests that care about it check vacia by itself.
        QDir().mkpath(source + QStringLiteral("/vacia"));
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    QTemporaryDir m_dir;
    QString source;
    QString destination;
    ScriptedPrompts script;
};

TEST_F(ShellTest, CopyKeepsContentPermissionsAndModificationTimes) {
    const QDateTime old(QDate(2020, 3, 4), QTime(5, 6, 7));
    test::setModified(source + QStringLiteral("/sub/b.txt"), old);
    // A read-only source file: the copy must end as read-only as this one although its content has
    // to be written first.
    ASSERT_EQ(::chmod(QFile::encodeName(source + QStringLiteral("/a.txt")).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(source + QStringLiteral("/sub")).constData(), 0750), 0);
    ScopedPrompts installed(script);

    const FolderTransferResult result = transferFolder(source, destination, FolderTransferMode::Copy);

    ASSERT_TRUE(result.succeeded()) << result.message.toStdString();
    const QString copy = destination + QStringLiteral("/NOMINA");
    EXPECT_EQ(filesBelow(copy), (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")}));
    EXPECT_TRUE(QFileInfo(copy + QStringLiteral("/vacia")).isDir());
    EXPECT_EQ(readFile(copy + QStringLiteral("/sub/b.txt")), "beta");
    EXPECT_EQ(QFileInfo(copy + QStringLiteral("/sub/b.txt")).lastModified(), old);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(copy + QStringLiteral("/a.txt")).constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits: 0100444 for a regular file becomes 0444.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    ASSERT_EQ(::stat(QFile::encodeName(copy + QStringLiteral("/sub")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(filesBelow(source).size(), 2);
    // With no folder of that name at the destination there is nothing to merge or replace, so no
    // question may come up.
    EXPECT_TRUE(script.shown().isEmpty());
}

// A job whose clock moves a report interval on every look, so the pump runs at every report.
struct SteppingJob {
    explicit SteppingJob(std::function<bool(const JobProgress &)> cancelWhen = {}, JobJournal *journal = nullptr)
        : job(
              QStringLiteral("Copiar BackUp"), journal,
              [this, cancelWhen] {
                  // An empty std::function throws when called, so the condition is tested before
                  // use. The cancel comes from inside the pump, that is, while the operation is
                  // still running.
                  if (cancelWhen && cancelWhen(job.progress()))
                      job.cancel();
              },
              [this] { return now += Job::reportInterval; }) {}
    // Declared before the job because members are built in this order and the job's clock advances
    // this value. Both lambdas hold `this`, so the object must stay where it was built.
    std::chrono::steady_clock::time_point now{};
    Job job;
};

TEST_F(ShellTest, CopyReportsEveryFileWithItsDigestToTheJob) {
    ScopedPrompts installed(script);
    JobJournal journal(path(QStringLiteral("diario")), [] { return QDateTime(QDate(2024, 5, 6), QTime(8, 0)); });
    SteppingJob running({}, &journal);

    ASSERT_EQ(running.job.run([&](JobReport &report) {
        ASSERT_TRUE(transferFolder(source, destination, FolderTransferMode::Copy, report).succeeded());
    }),
              JobOutcome::Done);

    // Two files of four bytes each, "alfa" and "beta", make the 8 bytes; the empty folder adds
    // nothing to either count.
    const JobProgress end = running.job.progress();
    EXPECT_EQ(end.filesDone, 2);
    EXPECT_EQ(end.filesTotal, 2);
    EXPECT_EQ(end.bytesDone, 8);
    EXPECT_EQ(end.bytesTotal, 8);
    const QList<QByteArray> lines = readFile(journal.today()).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QList<QByteArray> b = lines.at(1).split('\t');
    EXPECT_EQ(QString::fromUtf8(b.at(3)), source + QStringLiteral("/sub/b.txt"));
    EXPECT_EQ(QString::fromUtf8(b.at(4)), destination + QStringLiteral("/NOMINA/sub/b.txt"));
    EXPECT_EQ(b.at(5), "4");
    EXPECT_EQ(b.at(6), QCryptographicHash::hash("beta", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(b.at(7), "HECHO");
}

TEST_F(ShellTest, MoveWithinOneFileSystemRenamesTheFolder) {
    ScopedPrompts installed(script);
    // A rename keeps the folder's inode number, while a copy followed by a removal would give the
    // destination a new one. Comparing the numbers before and after tells the two apart.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(source).constData(), &before), 0);

    ASSERT_TRUE(transferFolder(source, destination, FolderTransferMode::Move).succeeded());

    EXPECT_FALSE(QFileInfo::exists(source));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(destination + QStringLiteral("/NOMINA")).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(filesBelow(destination + QStringLiteral("/NOMINA")).size(), 2);
    EXPECT_TRUE(script.shown().isEmpty());
}

TEST_F(ShellTest, MoveAcrossFileSystemsCopiesThenRemovesTheSource) {
    QTemporaryDir other(QStringLiteral("/dev/shm/quenza-shell-XXXXXX"));
    struct stat here {
    }, there{};
    // The move copies only when source and destination lie on different devices. Where /dev/shm is
    // missing, or is the same device as the temporary folder, the test would exercise the plain
    // rename instead, so it is skipped.
    if (!other.isValid() || ::stat(QFile::encodeName(m_dir.path()).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system for temporary folders";
    const QDateTime old(QDate(2019, 1, 2), QTime(3, 4, 5));
    test::setModified(source + QStringLiteral("/a.txt"), old);
    ScopedPrompts installed(script);

    ASSERT_TRUE(transferFolder(source, other.path(), FolderTransferMode::Move).succeeded());

    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(readFile(other.filePath(QStringLiteral("NOMINA/sub/b.txt"))), "beta");
    // A rename would keep the time by itself; here the file was written anew, so its old time
    // shows that the copy carried it over.
    EXPECT_EQ(QFileInfo(other.filePath(QStringLiteral("NOMINA/a.txt"))).lastModified(), old);
    EXPECT_TRUE(QFileInfo(other.filePath(QStringLiteral("NOMINA/vacia"))).isDir());
}

TEST_F(ShellTest, MergeAsksAndReplacedFilesGoToTheTrash) {
    writeFile(destination + QStringLiteral("/NOMINA/a.txt"), "vieja");
    writeFile(destination + QStringLiteral("/NOMINA/sub/b.txt"), "vieja b");
    writeFile(destination + QStringLiteral("/NOMINA/propia.txt"), "propia");
    // Answers in the order the questions come: merge the folder, replace a.txt, skip b.txt. The
    // third file, propia.txt, exists only at the destination, so it needs no answer and must
    // survive the merge.
    script.answerQuestion(QStringLiteral("Combinar"), QStringLiteral("NOMINA"))
        .answerQuestion(QStringLiteral("Reemplazar"), QStringLiteral("a.txt"))
        .answerQuestion(QStringLiteral("Omitir"), QStringLiteral("b.txt"));
    ScopedPrompts installed(script);

    ASSERT_TRUE(transferFolder(source, destination, FolderTransferMode::Move).succeeded());

    script.expectUsedUp();
    const QString merged = destination + QStringLiteral("/NOMINA");
    EXPECT_EQ(readFile(merged + QStringLiteral("/a.txt")), "alfa");
    EXPECT_EQ(readFile(merged + QStringLiteral("/sub/b.txt")), "vieja b");
    EXPECT_EQ(readFile(merged + QStringLiteral("/propia.txt")), "propia");
    EXPECT_TRUE(trashedNames().contains(QStringLiteral("a.txt")));
    // The skipped file is all that stays in the source.
    EXPECT_EQ(filesBelow(source), QStringList{QStringLiteral("sub/b.txt")});
}

TEST_F(ShellTest, ReplaceAllAndSkipAllAreAskedOnce) {
    writeFile(destination + QStringLiteral("/NOMINA/a.txt"), "vieja");
    writeFile(destination + QStringLiteral("/NOMINA/sub/b.txt"), "vieja b");
    struct Case {
        const char *answer;
        QByteArray expectedA;
    };
    // Both cases work on the same destination, so their order matters. Skipping everything leaves
    // "vieja" for the second round to replace; the other way round, the skipping round would
    // already find "alfa". Copy mode keeps the source for both rounds.
    for (const Case &c : {Case{"Omitir todos", "vieja"}, Case{"Reemplazar todos", "alfa"}}) {
        SCOPED_TRACE(c.answer);
        ScriptedPrompts answers;
        answers.answerQuestion(QStringLiteral("Combinar")).answerQuestion(QString::fromUtf8(c.answer));
        ScopedPrompts installed(answers);

        ASSERT_TRUE(transferFolder(source, destination, FolderTransferMode::Copy).succeeded());

        answers.expectUsedUp();
        // Two questions are one for the folder and one for the first file that collides. Both
        // a.txt and sub/b.txt collide, so an answer that did not hold for the rest would make
        // three.
        int questions = 0;
        for (const test::ShownPrompt &shown : answers.shown())
            questions += shown.kind == test::PromptKind::Question;
        EXPECT_EQ(questions, 2);
        EXPECT_EQ(readFile(destination + QStringLiteral("/NOMINA/a.txt")), c.expectedA);
    }
}

TEST_F(ShellTest, CancelIsAFailureAndKeepsWhatWasDone) {
    // NOMINA already exists at the destination, so files are merged into it one by one and a.txt
    // is in place before the question about b.txt. Where the folder is new, as in
    // CancelBetweenFilesLeavesNoPartialFolder, a cancel leaves nothing.
    writeFile(destination + QStringLiteral("/NOMINA/sub/b.txt"), "vieja b");
    script.answerQuestion(QStringLiteral("Combinar"))
        .answerQuestion(QStringLiteral("Cancelar"), QStringLiteral("b.txt"));
    ScopedPrompts installed(script);

    const FolderTransferResult result = transferFolder(source, destination, FolderTransferMode::Copy);

    EXPECT_EQ(result.outcome, FolderTransferOutcome::Cancelled);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(readFile(destination + QStringLiteral("/NOMINA/a.txt")), "alfa"); // before the cancel
    EXPECT_EQ(readFile(destination + QStringLiteral("/NOMINA/sub/b.txt")), "vieja b");
}

TEST_F(ShellTest, MergeQuestionSkipLeavesBothAndCancelFails) {
    // The existing folder differs from NOMINA only in letter case, which is enough for the merge
    // question to be asked.
    QDir().mkpath(destination + QStringLiteral("/nomina"));
    {
        ScriptedPrompts answers;
        answers.answerQuestion(QStringLiteral("Omitir"), QStringLiteral("nomina"));
        ScopedPrompts installed(answers);
        // Skipping counts as success even though nothing was moved. That also leaves the source
        // whole for the second block, which asks again and gets a cancel.
        EXPECT_TRUE(transferFolder(source, destination, FolderTransferMode::Move).succeeded());
        answers.expectUsedUp();
    }
    {
        ScriptedPrompts answers;
        answers.answerQuestion(QStringLiteral("Cancelar"));
        ScopedPrompts installed(answers);
        EXPECT_EQ(transferFolder(source, destination, FolderTransferMode::Move).outcome,
                  FolderTransferOutcome::Cancelled);
    }
    EXPECT_EQ(filesBelow(source).size(), 2);
    EXPECT_TRUE(filesBelow(destination).isEmpty());
}

TEST_F(ShellTest, ExistingFolderIsFoundRegardlessOfLetterCase) {
    writeFile(destination + QStringLiteral("/Nomina/propia.txt"), "propia");
    script.answerQuestion(QStringLiteral("Combinar"));
    ScopedPrompts installed(script);

    ASSERT_TRUE(transferFolder(source, destination, FolderTransferMode::Copy).succeeded());

    // The files went into the folder with its existing spelling, and no second NOMINA was made
    // beside it. The three files are propia.txt and the two from the source.
    EXPECT_EQ(QDir(destination).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Nomina")});
    EXPECT_EQ(filesBelow(destination).size(), 3);
}

// A file of several chunks is hashed on its own thread while the kernel copies it; the digest is
// still that of every byte written, in order.
TEST_F(ShellTest, TheDigestOfALargeCopyIsThatOfItsContent) {
    QByteArray content(9 << 20, Qt::Uninitialized);
    // Neighbouring bytes differ, so lost or shifted bytes show in the digest: index 1 gives 7919
    // >> 3 = 989, stored as 0xDD. The index is a qsizetype because the product outgrows 32 bits,
    // reaching about 74.7 billion at the end of the 9 MiB.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 7919) >> 3);
    writeFile(source + QStringLiteral("/grande.bin"), content);
    JobJournal journal(path(QStringLiteral("diario")), [] { return QDateTime(QDate(2024, 5, 6), QTime(8, 0)); });
    Job job(QStringLiteral("Copiar"), &journal);

    ASSERT_EQ(job.run([&](JobReport &report) {
        copyFileExclusive(source + QStringLiteral("/grande.bin"), path(QStringLiteral("copia.bin")), report);
    }),
              JobOutcome::Done);

    EXPECT_EQ(readFile(path(QStringLiteral("copia.bin"))), content);
    const QList<QStringList> lines = journal.read(QDate(2024, 5, 6));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).at(6).toLatin1(), QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(lines.at(0).at(5), QString::number(content.size()));
}

// Everything below `root`, hidden entries included, as paths relative to it.
QStringList entriesBelow(const QString &root) {
    QStringList entries;
    // Folders are listed too, unlike in filesBelow, so even an empty temporary folder shows up.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The cut removes the root and the slash after it, so `root` must not end in a slash: below
    // "/t/x", the entry "/t/x/a" loses five characters and becomes "a".
    while (it.hasNext())
        entries.append(it.next().mid(root.size() + 1));
    entries.sort();
    return entries;
}

// The files of a folder copy are copied and hashed ahead of the one being named: more files than
// are ever copied ahead, of sizes from empty to several chunks, still reach the journal in the order
// of the walk, each with the digest and size of its own content, and the copies hold that content.
TEST_F(ShellTest, AFolderCopiedAheadIsJournalledInTheWalksOrderWithEachFilesDigest) {
    ScopedPrompts installed(script);
    const QString tree = path(QStringLiteral("arbol"));
    QStringList expected; // relative paths in the walk's order: names sorted, folders entered in place
    QMap<QString, QByteArray> contents;
    // Writes one file and notes its path and content as the expectation. The length of the path
    // shifts the byte pattern, so files whose paths differ in length usually start differently.
    const auto add = [&](const QString &relative, qsizetype size) {
        QByteArray content(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            content[i] = char((i * 31 + relative.size() * 7) >> 2);
        QDir().mkpath(QFileInfo(tree + QLatin1Char('/') + relative).path());
        writeFile(tree + QLatin1Char('/') + relative, content);
        contents.insert(relative, content);
        expected.append(relative);
    };
    // Added first, but it belongs after the small files in the walk, since "f" sorts before "g". A
    // journal written in the order of creation would therefore fail.
    add(QStringLiteral("a/grande.bin"), (4 << 20) + 17);
    // The paths of these 70 files are equally long, so their bytes follow one pattern; the sizes,
    // from 0 to 69 * 97 = 6693, keep their digests apart. A digest attached to the wrong file is
    // thus noticed.
    for (int i = 0; i < 70; ++i)
        add(QStringLiteral("a/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), i * 97);
    add(QStringLiteral("b.bin"), 300 << 10);
    // Sorting whole paths matches the walk for these names: a/f000.txt to a/f069.txt, then
    // a/grande.bin, then b.bin.
    std::sort(expected.begin(), expected.end());
    JobJournal journal(path(QStringLiteral("diario")), [] { return QDateTime(QDate(2024, 5, 6), QTime(8, 0)); });
    Job job(QStringLiteral("Copiar BackUp"), &journal);

    ASSERT_EQ(job.run([&](JobReport &report) {
        ASSERT_TRUE(transferFolder(tree, destination, FolderTransferMode::Copy, report).succeeded());
    }),
              JobOutcome::Done);

    const QList<QStringList> lines = journal.read(QDate(2024, 5, 6));
    // Checked before the loop, which indexes `expected` with the journal's positions. The 72 lines
    // are the 70 small files, the large one and b.bin.
    ASSERT_EQ(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &relative = expected.at(i);
        const QByteArray &content = contents.value(relative);
        EXPECT_EQ(lines.at(i).at(3), tree + QLatin1Char('/') + relative);
        EXPECT_EQ(lines.at(i).at(4), destination + QStringLiteral("/arbol/") + relative);
        EXPECT_EQ(lines.at(i).at(5), QString::number(content.size())) << relative.toStdString();
        EXPECT_EQ(lines.at(i).at(6).toLatin1(), QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())
            << relative.toStdString();
        EXPECT_EQ(readFile(destination + QStringLiteral("/arbol/") + relative), content) << relative.toStdString();
    }
    EXPECT_EQ(job.progress().filesDone, expected.size());
    EXPECT_EQ(job.progress().filesTotal, expected.size());
    // The copies were made under temporary names containing this text; once the transfer has
    // succeeded none of them may be left, hidden or not.
    EXPECT_EQ(entriesBelow(destination).filter(QStringLiteral(".parcial-")), QStringList());
}

TEST_F(ShellTest, CancelBetweenFilesLeavesNoPartialFolder) {
    for (int i = 0; i < 20; ++i)
        writeFile(source + QStringLiteral("/muchos/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), QByteArray(100, 'x'));
    ScopedPrompts installed(script);
    // The stepping clock runs the pump at every report, so the cancel comes soon after the third
    // finished file, well before the 22 are through.
    SteppingJob running([](const JobProgress &p) { return p.filesDone >= 3; });

    EXPECT_EQ(running.job.run(
                  [&](JobReport &report) { transferFolder(source, destination, FolderTransferMode::Copy, report); }),
              JobOutcome::Cancelled);

    // The folder was being copied whole under a temporary name: nothing of it stays.
    EXPECT_TRUE(entriesBelow(destination).isEmpty()) << entriesBelow(destination).join(u' ').toStdString();
    // The 20 files added here and the two of the fixture: a cancelled copy takes nothing from its
    // source.
    EXPECT_EQ(filesBelow(source).size(), 22);
}

TEST_F(ShellTest, CancelInTheMiddleOfALargeFileRemovesItsPartialCopy) {
    // At 9 MiB the file takes several chunks, so bytes are reported while most of it is still to
    // come. That gives the condition below a point inside the file at which to cancel.
    writeFile(source + QStringLiteral("/grande.bin"), QByteArray(9 << 20, 'g'));
    ScopedPrompts installed(script);
    const QString target = path(QStringLiteral("suelto/grande.bin"));
    QDir().mkpath(path(QStringLiteral("suelto")));
    SteppingJob running([](const JobProgress &p) { return p.bytesDone > 0; });

    EXPECT_EQ(running.job.run([&](JobReport &report) {
        copyFileExclusive(source + QStringLiteral("/grande.bin"), target, report);
    }),
              JobOutcome::Cancelled);

    EXPECT_TRUE(entriesBelow(path(QStringLiteral("suelto"))).isEmpty());
    // Bytes already reported for the unfinished file are taken back, so the progress counts only
    // what really stays. The closing line still names the file that was interrupted.
    EXPECT_EQ(running.job.progress().bytesDone, 0);
    EXPECT_TRUE(running.job.closingLine().contains(QStringLiteral("grande.bin")));
}

TEST_F(ShellTest, LeftoversOfAKilledRunGoButLiveCopiesStay) {
    const QString folder = path(QStringLiteral("restos"));
    // A leftover is recognised by its name: a leading dot, the final name, ".parcial-" and six
    // characters. The first is a file, the second a folder that has to go with its content; the
    // last two of the five miss one part of the pattern and belong to the user.
    writeFile(folder + QStringLiteral("/.a.txt.parcial-Ab12Cd"), "trozo");
    writeFile(folder + QStringLiteral("/.carpeta.parcial-Zz99zz/dentro.txt"), "trozo");
    writeFile(folder + QStringLiteral("/.b.txt.parcial-Xy34Zw"), "en curso");
    writeFile(folder + QStringLiteral("/.oculto.txt"), "propio");
    writeFile(folder + QStringLiteral("/c.parcial-Ab12Cd"), "propio"); // not hidden: not ours
    // A copy another process is writing: its writer holds the lock.
    const int live = ::open(QFile::encodeName(folder + QStringLiteral("/.b.txt.parcial-Xy34Zw")).constData(), O_RDONLY);
    ASSERT_GE(live, 0);
    // A flock lock belongs to the open file, not to the process, so another open of the same file
    // conflicts with it even from this process. That lets the test play the other writer; the lock
    // has to last until the copy below is done.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    // The copy into this folder is what sets off the cleaning. No separate call is made.
    copyFileExclusive(source + QStringLiteral("/a.txt"), folder + QStringLiteral("/a.txt"));

    EXPECT_EQ(entriesBelow(folder), (QStringList{QStringLiteral(".b.txt.parcial-Xy34Zw"), QStringLiteral(".oculto.txt"),
                                                 QStringLiteral("a.txt"), QStringLiteral("c.parcial-Ab12Cd")}));
    ::close(live);
    // A file name may contain a line break, so the match has to span it. Three characters after
    // ".parcial-" are too few, and such a file is left alone.
    EXPECT_TRUE(isTemporaryCopyName(QStringLiteral(".x\nnombre.parcial-abcDEF")));
    EXPECT_FALSE(isTemporaryCopyName(QStringLiteral(".x.parcial-abc")));
}

// The user's data folder missing, as on a fresh account: the trash is made where it belongs and
// nothing lands in the working folder.
TEST_F(ShellTest, TrashWorksWithoutADataFolderAndNeverFillsTheWorkingFolder) {
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QString savedDir = QDir::currentPath();
    const QString data = path(QStringLiteral("nuevo/.local/share"));
    const QString working = path(QStringLiteral("trabajo"));
    QDir().mkpath(working);
    // The variable decides where the user's data folder lies, and none of the folders in this path
    // exists yet. Both it and the working folder belong to the whole process, so they must be put
    // back for later tests.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    QDir::setCurrent(working);
    // The guard also runs when a failing ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(savedDir);
        qputenv("XDG_DATA_HOME", savedData);
    });

    moveToTrash(source + QStringLiteral("/a.txt"));

    EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral("/a.txt")));
    EXPECT_EQ(readFile(data + QStringLiteral("/Trash/files/a.txt")), "alfa");
    // The trash keeps a record in info for each entry in files, under the same name with
    // ".trashinfo" added; the record is what allows a restore.
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/Trash/info/a.txt.trashinfo")).isFile());
    EXPECT_TRUE(entriesBelow(working).isEmpty()) << entriesBelow(working).join(u' ').toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(data + QStringLiteral("/Trash")).constData(), &st), 0);
    // Only the owner may enter a trash folder made here, whatever mode the umask would have given
    // it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ShellTest, TransferIntoItselfIsRefused) {
    ScopedPrompts installed(script);
    // The folder itself, a folder inside it, a path inside it that does not exist yet, and its
    // parent, where the result would be the source again.
    for (const QString &target : QStringList{source, source + QStringLiteral("/sub"),
                                             source + QStringLiteral("/nueva/honda"), path(QStringLiteral("origen"))}) {
        SCOPED_TRACE(target.toStdString());
        for (FolderTransferMode mode : {FolderTransferMode::Copy, FolderTransferMode::Move}) {
            const FolderTransferResult result = transferFolder(source, target, mode);
            EXPECT_EQ(result.outcome, FolderTransferOutcome::Failed);
            EXPECT_FALSE(result.message.isEmpty());
        }
    }
    EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral("/NOMINA")));
    EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral("/sub/NOMINA")));
    // The refusal has to come before any destination folder is created, or "nueva" would now lie
    // inside the source.
    EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral("/nueva")));
    EXPECT_EQ(filesBelow(source).size(), 2);
}

TEST_F(ShellTest, CopyOfALinkedFolderCopiesItsContent) {
    const QString link = path(QStringLiteral("enlace"));
    ASSERT_TRUE(QFile::link(source, link));
    ScopedPrompts installed(script);

    ASSERT_TRUE(transferFolder(link, destination, FolderTransferMode::Copy).succeeded());

    // The copy takes the link's name but is a real folder, so it does not depend on the original
    // staying where it is.
    EXPECT_FALSE(QFileInfo(destination + QStringLiteral("/enlace")).isSymLink());
    EXPECT_EQ(filesBelow(destination + QStringLiteral("/enlace")).size(), 2);
}

TEST_F(ShellTest, MissingSourceFails) {
    ScopedPrompts installed(script);
    const FolderTransferResult result =
        transferFolder(path(QStringLiteral("no-existe")), destination, FolderTransferMode::Copy);
    EXPECT_EQ(result.outcome, FolderTransferOutcome::Failed);
    EXPECT_TRUE(result.message.contains(QStringLiteral("no-existe")));
}

// Also from a source opened once for several copies, which finds the destination only when the
// copy is to take its name: the refusal, the job's line and what is left are the same.
TEST_F(ShellTest, ExclusiveFileCopyRefusesToReplace) {
    const QString target = path(QStringLiteral("copia.txt"));
    copyFileExclusive(source + QStringLiteral("/a.txt"), target);
    EXPECT_EQ(readFile(target), "alfa");
    CopySource opened(source + QStringLiteral("/sub/b.txt"));
    // Both forms of the call must refuse in the same way: one is given a path, the other a source
    // that is already open.
    const std::function<void(test::RecordingReport &)> copies[] = {
        [&](test::RecordingReport &report) {
            copyFileExclusive(source + QStringLiteral("/sub/b.txt"), target, report);
        },
        [&](test::RecordingReport &report) { copyFileExclusive(opened, target, report); },
    };
    for (const auto &copy : copies) {
        test::RecordingReport report;
        try {
            copy(report);
            ADD_FAILURE() << "the copy replaced an existing file";
        } catch (const OSError &error) {
            EXPECT_TRUE(error.message().contains(target));
            // Callers can tell an existing target from other failures by this code. The report
            // lists the refused file as skipped, not as failed.
            EXPECT_EQ(error.code(), EEXIST);
        }
        EXPECT_EQ(report.files,
                  QStringList{QStringLiteral("OMITIDO ") + source + QStringLiteral("/sub/b.txt -> ") + target});
        EXPECT_EQ(readFile(target), "alfa");
        // Hidden files are included so that a temporary copy left beside the target would show.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("copia.txt")});
    }
}

TEST_F(ShellTest, TrashFilesBelowKeepsFolders) {
    // The result is 0 although two files are moved, so it is not the number of files sent to the
    // trash.
    EXPECT_EQ(trashFilesBelow(source), 0);
    EXPECT_TRUE(filesBelow(source).isEmpty());
    EXPECT_TRUE(QFileInfo(source + QStringLiteral("/sub")).isDir());
    EXPECT_TRUE(trashedNames().contains(QStringLiteral("b.txt")));
}

TEST_F(ShellTest, MakePathTakesExistingComponentsRegardlessOfCase) {
    QDir().mkpath(path(QStringLiteral("raiz/Plan Educacional")));
    // The first component takes the spelling found on disk; the second matches nothing and is
    // created as given.
    const QString made = makePathIgnoringCase(path(QStringLiteral("raiz")),
                                              {QStringLiteral("PLAN EDUCACIONAL"), QStringLiteral("ACTIVOS")});
    EXPECT_EQ(made, path(QStringLiteral("raiz/Plan Educacional/ACTIVOS")));
    EXPECT_TRUE(QFileInfo(made).isDir());
    writeFile(path(QStringLiteral("raiz/ARCHIVO")));
    // A component that matches a file cannot be entered, so the result is an empty path.
    EXPECT_TRUE(makePathIgnoringCase(path(QStringLiteral("raiz")), {QStringLiteral("archivo")}).isEmpty());
}

// A folder's names are kept between lookups; what this process copies into it, and a folder of that
// path that is a different folder, are seen by the next lookup all the same.
TEST_F(ShellTest, LookupsIgnoringCaseSeeTheFilesCopiedIntoTheFolderMeanwhile) {
    const QString folder = path(QStringLiteral("regional"));
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/Primero.nap"));
    EXPECT_EQ(entryIgnoringCase(folder, QStringLiteral("PRIMERO.NAP")), QStringLiteral("Primero.nap"));
    // A name without a match comes back as it was asked. This lookup also makes sure the folder's
    // names were read before the Segundo files exist, so the loop below fails if that older
    // reading is used unchanged.
    EXPECT_EQ(entryIgnoringCase(folder, QStringLiteral("SEGUNDO.NAP")), QStringLiteral("SEGUNDO.NAP"));
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("Segundo%1.nap").arg(i);
        copyFileExclusive(source + QStringLiteral("/a.txt"), folder + QLatin1Char('/') + name);
        EXPECT_EQ(entryIgnoringCase(folder, name.toUpper()), name);
        EXPECT_EQ(childPathIgnoringCase(folder, name.toLower()), folder + QLatin1Char('/') + name);
    }
    EXPECT_EQ(entryIgnoringCase(folder, QStringLiteral("primero.NAP")), QStringLiteral("Primero.nap"));

    // The same path, now another folder (kept aside so its number is not reused).
    ASSERT_TRUE(QDir().rename(folder, path(QStringLiteral("anterior"))));
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/Otro.nap"));
    // Getting the asked spelling back means the names of the earlier folder were dropped, although
    // the path is the same.
    EXPECT_EQ(entryIgnoringCase(folder, QStringLiteral("PRIMERO.NAP")), QStringLiteral("PRIMERO.NAP"));
    EXPECT_EQ(entryIgnoringCase(folder, QStringLiteral("otro.nap")), QStringLiteral("Otro.nap"));
}

// On a file system whose folder times come from the clock's coarse tick, a name another process
// adds within the tick of our last look leaves the folder's times as they were; such a look is not
// trusted the next time. Run on ramfs (times by tick, unlike the fine-grained ones of current
// ext4 and tmpfs), mounted in a mount namespace of this test's own, so nothing outlives it.
TEST_F(ShellTest, ANameAddedWithinTheTickOfOurLastLookIsFoundTheNextTime) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a ramfs needs root";
    // Making every mount private keeps the ramfs from spreading to the namespace the process came
    // from.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace of our own: " << std::strerror(errno);
    const QByteArray ramfs = QFile::encodeName(path(QStringLiteral("ramfs")));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("ramfs"))));
    if (::mount("ramfs", ramfs.constData(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "cannot mount a ramfs: " << std::strerror(errno);
    // Runs before the fixture removes its temporary folder, which could not be deleted with a file
    // system mounted in it. MNT_DETACH works even while something below still has a file open.
    const auto unmount = qScopeGuard([&] { ::umount2(ramfs.constData(), MNT_DETACH); });
    const auto times = [](const QString &folder) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        return std::pair(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                         st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec);
    };
    // The add must fall within the tick of the look; a try in which the tick moved on says nothing.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A new folder for each try, so that names remembered from an earlier one play no part.
        const QString folder = path(QStringLiteral("ramfs/regional%1").arg(attempt));
        writeFile(folder + QStringLiteral("/otro.nap"));
        EXPECT_EQ(entryIgnoringCase(folder, QStringLiteral("A120524XXXX.nap")), QStringLiteral("A120524XXXX.nap"));
        const auto looked = times(folder);
        writeFile(folder + QStringLiteral("/a120524xxxx.NAP"));
        // Equal modification and change times mean that the add fell within the tick of the look,
        // the one case in which the times cannot reveal it. The lookup below must then read the
        // folder again.
        if (times(folder) != looked)
            continue;
        EXPECT_EQ(entryIgnoringCase(folder, QStringLiteral("A120524XXXX.nap")), QStringLiteral("a120524xxxx.NAP"));
        return;
    }
    GTEST_SKIP() << "the folder's times changed with every add";
}

} // namespace
} // namespace quenza
