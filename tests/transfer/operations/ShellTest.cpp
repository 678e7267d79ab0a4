#include "OperationTestSupport.h"

#include "platform/Errors.h"
#include "platform/Shell.h"
#include "support/ScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
        ASSERT_TRUE(m_dir.isValid());
        source = m_dir.filePath(QStringLiteral("origen/NOMINA"));
        destination = m_dir.filePath(QStringLiteral("destino"));
        writeFile(source + QStringLiteral("/a.txt"), "alfa");
        writeFile(source + QStringLiteral("/sub/b.txt"), "beta");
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
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    ASSERT_EQ(::stat(QFile::encodeName(copy + QStringLiteral("/sub")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(filesBelow(source).size(), 2);
    // The copy ran under a progress window that reached its end and closed.
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().at(0).kind, test::PromptKind::Progress);
    EXPECT_EQ(script.shown().at(0).progressValues.constLast(), script.shown().at(0).maximum);
    EXPECT_TRUE(script.shown().at(0).closed);
}

TEST_F(ShellTest, MoveWithinOneFileSystemRenamesTheFolder) {
    ScopedPrompts installed(script);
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
    if (!other.isValid() || ::stat(QFile::encodeName(m_dir.path()).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system for temporary folders";
    const QDateTime old(QDate(2019, 1, 2), QTime(3, 4, 5));
    test::setModified(source + QStringLiteral("/a.txt"), old);
    ScopedPrompts installed(script);

    ASSERT_TRUE(transferFolder(source, other.path(), FolderTransferMode::Move).succeeded());

    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(readFile(other.filePath(QStringLiteral("NOMINA/sub/b.txt"))), "beta");
    EXPECT_EQ(QFileInfo(other.filePath(QStringLiteral("NOMINA/a.txt"))).lastModified(), old);
    EXPECT_TRUE(QFileInfo(other.filePath(QStringLiteral("NOMINA/vacia"))).isDir());
}

TEST_F(ShellTest, MergeAsksAndReplacedFilesGoToTheTrash) {
    writeFile(destination + QStringLiteral("/NOMINA/a.txt"), "vieja");
    writeFile(destination + QStringLiteral("/NOMINA/sub/b.txt"), "vieja b");
    writeFile(destination + QStringLiteral("/NOMINA/propia.txt"), "propia");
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
    for (const Case &c : {Case{"Omitir todos", "vieja"}, Case{"Reemplazar todos", "alfa"}}) {
        SCOPED_TRACE(c.answer);
        ScriptedPrompts answers;
        answers.answerQuestion(QStringLiteral("Combinar")).answerQuestion(QString::fromUtf8(c.answer));
        ScopedPrompts installed(answers);

        ASSERT_TRUE(transferFolder(source, destination, FolderTransferMode::Copy).succeeded());

        answers.expectUsedUp();
        int questions = 0;
        for (const test::ShownPrompt &shown : answers.shown())
            questions += shown.kind == test::PromptKind::Question;
        EXPECT_EQ(questions, 2);
        EXPECT_EQ(readFile(destination + QStringLiteral("/NOMINA/a.txt")), c.expectedA);
    }
}

TEST_F(ShellTest, CancelIsAFailureAndKeepsWhatWasDone) {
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
    QDir().mkpath(destination + QStringLiteral("/nomina"));
    {
        ScriptedPrompts answers;
        answers.answerQuestion(QStringLiteral("Omitir"), QStringLiteral("nomina"));
        ScopedPrompts installed(answers);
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

    EXPECT_EQ(QDir(destination).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Nomina")});
    EXPECT_EQ(filesBelow(destination).size(), 3);
}

TEST_F(ShellTest, ProgressWindowCancelStopsTheCopy) {
    for (int i = 0; i < 20; ++i)
        writeFile(source + QStringLiteral("/muchos/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), QByteArray(100, 'x'));
    script.cancelProgressAt(1);
    ScopedPrompts installed(script);

    EXPECT_EQ(transferFolder(source, destination, FolderTransferMode::Copy).outcome, FolderTransferOutcome::Cancelled);
    EXPECT_LT(filesBelow(destination).size(), 22);
}

TEST_F(ShellTest, TransferIntoItselfIsRefused) {
    ScopedPrompts installed(script);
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
    EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral("/nueva")));
    EXPECT_EQ(filesBelow(source).size(), 2);
}

TEST_F(ShellTest, CopyOfALinkedFolderCopiesItsContent) {
    const QString link = path(QStringLiteral("enlace"));
    ASSERT_TRUE(QFile::link(source, link));
    ScopedPrompts installed(script);

    ASSERT_TRUE(transferFolder(link, destination, FolderTransferMode::Copy).succeeded());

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

TEST_F(ShellTest, ExclusiveFileCopyRefusesToReplace) {
    const QString target = path(QStringLiteral("copia.txt"));
    copyFileExclusive(source + QStringLiteral("/a.txt"), target);
    EXPECT_EQ(readFile(target), "alfa");
    try {
        copyFileExclusive(source + QStringLiteral("/sub/b.txt"), target);
        FAIL() << "the copy replaced an existing file";
    } catch (const OSError &error) {
        EXPECT_TRUE(error.message().contains(target));
    }
    EXPECT_EQ(readFile(target), "alfa");
}

TEST_F(ShellTest, TrashFilesBelowKeepsFolders) {
    EXPECT_EQ(trashFilesBelow(source), 0);
    EXPECT_TRUE(filesBelow(source).isEmpty());
    EXPECT_TRUE(QFileInfo(source + QStringLiteral("/sub")).isDir());
    EXPECT_TRUE(trashedNames().contains(QStringLiteral("b.txt")));
}

TEST_F(ShellTest, MakePathTakesExistingComponentsRegardlessOfCase) {
    QDir().mkpath(path(QStringLiteral("raiz/Plan Educacional")));
    const QString made = makePathIgnoringCase(path(QStringLiteral("raiz")),
                                              {QStringLiteral("PLAN EDUCACIONAL"), QStringLiteral("ACTIVOS")});
    EXPECT_EQ(made, path(QStringLiteral("raiz/Plan Educacional/ACTIVOS")));
    EXPECT_TRUE(QFileInfo(made).isDir());
    writeFile(path(QStringLiteral("raiz/ARCHIVO")));
    EXPECT_TRUE(makePathIgnoringCase(path(QStringLiteral("raiz")), {QStringLiteral("archivo")}).isEmpty());
}

} // namespace
} // namespace quenza
