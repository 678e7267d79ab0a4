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

    void run(const QString &from, const QString &to) {
        ScopedPrompts installed(script);
        CopiaBackUp(from, to).copiar(momento, [this] { ++refreshes; });
    }
    void expectFailure(const QString &from, const QString &to, const QString &message) {
        try {
            run(from, to);
            ADD_FAILURE() << "the backup did not fail";
        } catch (const Error &error) {
            EXPECT_EQ(error.message(), message);
        }
        EXPECT_EQ(refreshes, 0);
    }

    QTemporaryDir m_dir;
    QString origen;
    QString destino;
    ScriptedPrompts script;
    int refreshes = 0;
};

TEST(CopiaBackUpName, DayMonthYearThenTimeWithHyphens) {
    EXPECT_EQ(nombreCarpetaBackUp(momento), QStringLiteral("[05122024 09-07-03]"));
    EXPECT_EQ(nombreCarpetaBackUp(QDateTime(QDate(2025, 1, 31), QTime(23, 59, 58))),
              QStringLiteral("[31012025 23-59-58]"));
}

TEST_F(CopiaBackUpTest, CopiesTheTreeIntoTheDatedFolder) {
    script.answerMessageBox(PromptButton::Ok, QStringLiteral("Proceso Terminado"));

    run(origen, destino);

    script.expectUsedUp();
    const QString backup = destino + QStringLiteral("/[05122024 09-07-03]");
    EXPECT_EQ(filesBelow(backup), (QStringList{QStringLiteral("NOMINA/a.txt"), QStringLiteral("NOMINA/sub/b.txt")}));
    EXPECT_EQ(readFile(backup + QStringLiteral("/NOMINA/sub/b.txt")), "beta");
    EXPECT_EQ(filesBelow(origen).size(), 2);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(CopiaBackUpTest, SecondBackupInTheSameSecondMergesAndAsks) {
    script.answerMessageBox(PromptButton::Ok)
        .answerQuestion(QStringLiteral("Combinar"), QStringLiteral("NOMINA"))
        .answerQuestion(QStringLiteral("Reemplazar todos"), QStringLiteral("a.txt"))
        .answerMessageBox(PromptButton::Ok, QStringLiteral("Proceso Terminado"));
    run(origen, destino);
    writeFile(origen + QStringLiteral("/a.txt"), "alfa 2");

    run(origen, destino);

    script.expectUsedUp();
    EXPECT_EQ(readFile(destino + QStringLiteral("/[05122024 09-07-03]/NOMINA/a.txt")), "alfa 2");
}

TEST_F(CopiaBackUpTest, DestinationInsideTheSourceIsRefused) {
    expectFailure(origen, origen + QStringLiteral("/copias"),
                  QStringLiteral("Se presentó un error al copiar el Directorio"));
    // The dated folder was made before the copy was refused; it stays, empty.
    const QString made = origen + QStringLiteral("/copias/[05122024 09-07-03]");
    EXPECT_TRUE(QFileInfo(made).isDir());
    EXPECT_TRUE(QDir(made).isEmpty());
}

TEST_F(CopiaBackUpTest, FolderThatCannotBeMadeIsReported) {
    writeFile(m_dir.filePath(QStringLiteral("archivo")));
    expectFailure(origen, m_dir.filePath(QStringLiteral("archivo/COPIAS")),
                  QStringLiteral("Se presentó un error al crear el Directorio de BackUp"));
}

} // namespace
} // namespace quenza::transfer
