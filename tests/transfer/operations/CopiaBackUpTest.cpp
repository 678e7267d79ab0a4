/*
 * Backs up a two-file tree inside a temporary folder and checks the resulting files, the reported
 * lines and the error texts. Each test of the fixture starts from a fresh source tree, queues the
 * answers it expects to need and then starts the backup through run or failure. Both pass the same
 * fixed time, so the dated folder's name is known beforehand and a second backup in one test lands
 * in the same folder as the first.
 */
#include "OperationTestSupport.h"

#include "platform/Errors.h"
#include "support/ScriptedPrompts.h"
#include "transfer/CopiaBackUp.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenza::transfer {
namespace {

using test::filesBelow;
using test::readFile;
using test::ScriptedPrompts;
using test::writeFile;

// Day, hour, minute and second have one digit each, so the expected name 05122024 09-07-03 also
// shows the zero padding. The other date in the name test does the same for the month.
const QDateTime momento(QDate(2024, 12, 5), QTime(9, 7, 3));

class CopiaBackUpTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        origen = m_dir.filePath(QStringLiteral("D/NOMINA"));
        destino = m_dir.filePath(QStringLiteral("E/COPIAS"));
        writeFile(origen + QStringLiteral("/a.txt"), "alfa");
        writeFile(origen + QStringLiteral("/sub/b.txt"), "beta");
    }

    // The scripted prompts are installed only for the duration of this call. Errors pass through
    // to the caller, so a test that calls run directly fails if the backup throws.
    void run(const QString &from, const QString &to) {
        ScopedPrompts installed(script);
        CopiaBackUp(from, to).copiar(report, momento);
    }
    // The message of the error the backup raises; empty when it did not fail.
    QString failure(const QString &from, const QString &to) {
        try {
            run(from, to);
        } catch (const Error &error) {
            return error.message();
        }
        // Reached only when nothing was thrown. The test is marked as failed here and goes on with
        // an empty text.
        ADD_FAILURE() << "the backup did not fail";
        return {};
    }

    QTemporaryDir m_dir;
    QString origen;
    QString destino;
    ScriptedPrompts script;
    test::RecordingReport report;
};

TEST(CopiaBackUpName, DayMonthYearThenTimeWithHyphens) {
    EXPECT_EQ(nombreCarpetaBackUp(momento), QStringLiteral("[05122024 09-07-03]"));
    EXPECT_EQ(nombreCarpetaBackUp(QDateTime(QDate(2025, 1, 31), QTime(23, 59, 58))),
              QStringLiteral("[31012025 23-59-58]"));
}

TEST_F(CopiaBackUpTest, CopiesTheTreeIntoTheDatedFolder) {
    run(origen, destino);

    script.expectUsedUp();
    const QString backup = destino + QStringLiteral("/[05122024 09-07-03]");
    EXPECT_EQ(filesBelow(backup), (QStringList{QStringLiteral("NOMINA/a.txt"), QStringLiteral("NOMINA/sub/b.txt")}));
    EXPECT_EQ(readFile(backup + QStringLiteral("/NOMINA/sub/b.txt")), "beta");
    // The source still holds both files: this is a copy, not a move.
    EXPECT_EQ(filesBelow(origen).size(), 2);
    // The reported destinations carry the dated folder's final name.
    EXPECT_EQ(report.files, (QStringList{QStringLiteral("HECHO ") + origen + QStringLiteral("/a.txt -> ") + backup +
                                             QStringLiteral("/NOMINA/a.txt"),
                                         QStringLiteral("HECHO ") + origen + QStringLiteral("/sub/b.txt -> ") + backup +
                                             QStringLiteral("/NOMINA/sub/b.txt")}));
    // Only the dated folder is there: it filled under a temporary name.
    EXPECT_EQ(QDir(destino).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("[05122024 09-07-03]")});
}

TEST_F(CopiaBackUpTest, SecondBackupInTheSameSecondMergesAndAsks) {
    script.answerQuestion(QStringLiteral("Combinar"), QStringLiteral("NOMINA"))
        .answerQuestion(QStringLiteral("Reemplazar todos"), QStringLiteral("a.txt"));
    run(origen, destino);
    writeFile(origen + QStringLiteral("/a.txt"), "alfa 2");

    run(origen, destino);

    script.expectUsedUp();
    EXPECT_EQ(readFile(destino + QStringLiteral("/[05122024 09-07-03]/NOMINA/a.txt")), "alfa 2");
}

// A failure says why after the backup's own message, naming the backup folder by its final name;
// a cancel in the folder routine's question is the backup's message alone.
TEST_F(CopiaBackUpTest, DestinationInsideTheSourceIsRefusedWithTheReason) {
    const QString inside = origen + QStringLiteral("/copias");
    EXPECT_EQ(failure(origen, inside),
              QStringLiteral("Se presentó un error al copiar el Directorio: No se puede copiar la carpeta \"%1\": la "
                             "carpeta de destino \"%2/[05122024 09-07-03]\" está dentro de ella.")
                  .arg(origen, inside));
    // A backup that did not complete leaves no dated folder that could pass for one.
    EXPECT_TRUE(QDir(inside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(CopiaBackUpTest, CancelInTheMergeQuestionIsTheBackupsOwnMessage) {
    // This first backup puts NOMINA in the dated folder; without it the second would have nothing
    // to merge and would not ask.
    run(origen, destino);
    script.answerQuestion(QStringLiteral("Cancelar"), QStringLiteral("NOMINA"));
    EXPECT_EQ(failure(origen, destino), QStringLiteral("Se presentó un error al copiar el Directorio"));
    script.expectUsedUp();
}

TEST_F(CopiaBackUpTest, FolderThatCannotBeMadeIsReportedWithTheReason) {
    // A plain file stands where a parent folder is needed, so creating COPIAS below it must fail.
    writeFile(m_dir.filePath(QStringLiteral("archivo")));
    const QString message = failure(origen, m_dir.filePath(QStringLiteral("archivo/COPIAS")));
    // Only the start is compared, up to the colon after the path; the reason that follows is left
    // open.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Se presentó un error al crear el Directorio de BackUp: No se puede "
                                                  "crear la carpeta \"%1\": ")
                                       .arg(m_dir.filePath(QStringLiteral("archivo/COPIAS")))))
        << message.toStdString();
}

} // namespace
} // namespace quenza::transfer
