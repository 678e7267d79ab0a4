/*
 * Moves or copies the regional folders found in one temporary folder into a mirror folder, and
 * checks the files on both sides, the totals and the way a run ends. Most tests go through run,
 * which collects the reports in the fixture's recorder and takes answers from the script. The two
 * tests of the job's cancel start a real Job instead and hand its own report to the copy, because
 * the cancel, the closing line and the journal belong to the job. A clock that advances on every
 * reading lets them cancel at a known point without waiting.
 */
#include "OperationTestSupport.h"

#include "platform/Errors.h"
#include "platform/Job.h"
#include "platform/JobJournal.h"
#include "support/ScriptedPrompts.h"
#include "transfer/CopiaRegional.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenza::transfer {
namespace {

using test::filesBelow;
using test::readFile;
using test::ScriptedPrompts;
using test::writeFile;

class CopiaRegionalTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        regional = m_dir.filePath(QStringLiteral("regional"));
        espejo = m_dir.filePath(QStringLiteral("espejo"));
        QDir().mkpath(regional);
        QDir().mkpath(espejo);
    }

    // With mover true the folders leave the source, with false they are copied. The prompts stay
    // installed only during the call.
    void run(bool mover) {
        ScopedPrompts installed(script);
        CopiaRegional(regional, espejo, mover).copiar(report);
    }
    // Keeps just the message boxes among the prompts shown, so that a test can tell them from the
    // questions it answered.
    QStringList messages() const {
        QStringList texts;
        for (const test::ShownPrompt &shown : script.shown()) {
            if (shown.kind == test::PromptKind::MessageBox)
                texts.append(shown.text);
        }
        return texts;
    }

    QTemporaryDir m_dir;
    QString regional;
    QString espejo;
    ScriptedPrompts script;
    test::RecordingReport report;
};

TEST_F(CopiaRegionalTest, MoveBringsTheFoldersOverAndEmptiesTheSource) {
    writeFile(regional + QStringLiteral("/MEDIC/A020124MEDIC_1.txt"), "medic");
    writeFile(regional + QStringLiteral("/REGIONAL ORIENTE/SUB/A020124_1.txt"), "oriente");
    // OTRA is not one of the folders the run looks for, so it must still be in the source
    // afterwards, and it counts in neither total.
    writeFile(regional + QStringLiteral("/OTRA/A.txt"));

    run(true);

    script.expectUsedUp();
    EXPECT_EQ(filesBelow(espejo), (QStringList{QStringLiteral("MEDIC/A020124MEDIC_1.txt"),
                                               QStringLiteral("REGIONAL ORIENTE/SUB/A020124_1.txt")}));
    EXPECT_EQ(readFile(espejo + QStringLiteral("/REGIONAL ORIENTE/SUB/A020124_1.txt")), "oriente");
    EXPECT_EQ(QDir(regional).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("OTRA")});
    EXPECT_TRUE(script.shown().isEmpty());
    // Each folder moves in one step; its files are reported and counted where they went.
    EXPECT_EQ(
        report.files,
        (QStringList{QStringLiteral("HECHO ") + regional + QStringLiteral("/MEDIC/A020124MEDIC_1.txt -> ") + espejo +
                         QStringLiteral("/MEDIC/A020124MEDIC_1.txt"),
                     QStringLiteral("HECHO ") + regional + QStringLiteral("/REGIONAL ORIENTE/SUB/A020124_1.txt -> ") +
                         espejo + QStringLiteral("/REGIONAL ORIENTE/SUB/A020124_1.txt")}));
    EXPECT_EQ(report.filesTotal, 2);
    // "medic" has 5 bytes and "oriente" 7, which gives 12.
    EXPECT_EQ(report.bytesTotal, 12);
}

TEST_F(CopiaRegionalTest, CopyLeavesTheSourceAsItWas) {
    writeFile(regional + QStringLiteral("/MEDIC/A020124MEDIC_1.txt"));
    writeFile(regional + QStringLiteral("/Regional Oriente/A020124_1.txt")); // found regardless of case
    writeFile(regional + QStringLiteral("/Regional Oriente/sub/.oculto"), "oculto");
    // The link's target is relative, so the copied link points to the file beside it in the mirror
    // and not back into the source.
    ASSERT_TRUE(QFile::link(QStringLiteral("A020124_1.txt"), regional + QStringLiteral("/Regional Oriente/enlace")));

    run(false);

    EXPECT_EQ(filesBelow(espejo), filesBelow(regional));
    EXPECT_EQ(filesBelow(regional).size(), 4);
    // The totals counted ahead are what the copy then did: hidden files and links included.
    EXPECT_EQ(report.files.size(), 4) << report.files.join(u'\n').toStdString();
    EXPECT_EQ(report.filesTotal, 4);
    // The hidden file's "oculto" gives 6 of the 8 bytes; the other three entries together give 2.
    EXPECT_EQ(report.bytesTotal, 8);
    EXPECT_EQ(report.bytesDone, 8);
}

TEST_F(CopiaRegionalTest, MergeAsksAndSkippedFilesOfAMoveGoToTheTrash) {
    writeFile(regional + QStringLiteral("/REGIONAL NORTE/a.txt"), "nueva a");
    writeFile(regional + QStringLiteral("/REGIONAL NORTE/b.txt"), "nueva b");
    writeFile(espejo + QStringLiteral("/REGIONAL NORTE/a.txt"), "vieja a");
    writeFile(espejo + QStringLiteral("/REGIONAL NORTE/b.txt"), "vieja b");
    // Both folders hold the same two names, so after the merge is accepted each file raises its
    // own question. One is replaced and the other skipped, to see both ways a file can end in the
    // trash.
    script.answerQuestion(QStringLiteral("Combinar"), QStringLiteral("REGIONAL NORTE"))
        .answerQuestion(QStringLiteral("Reemplazar"), QStringLiteral("a.txt"))
        .answerQuestion(QStringLiteral("Omitir"), QStringLiteral("b.txt"));
    // The trash is the process's: other tests of the binary may have put files there.
    const qsizetype trashedBefore = test::trashedNames().size();

    run(true);

    script.expectUsedUp();
    EXPECT_EQ(readFile(espejo + QStringLiteral("/REGIONAL NORTE/a.txt")), "nueva a");
    EXPECT_EQ(readFile(espejo + QStringLiteral("/REGIONAL NORTE/b.txt")), "vieja b");
    // A skipped file does not stay behind in a move: b.txt has left the source although the mirror
    // kept its own version.
    EXPECT_TRUE(filesBelow(regional).isEmpty());
    // The replaced destination file and the skipped source file both went to the trash.
    EXPECT_EQ(test::trashedNames().size(), trashedBefore + 2);
}

TEST_F(CopiaRegionalTest, CancelNamesTheFolderAndStopsTheRun) {
    writeFile(regional + QStringLiteral("/MEDIC/m.txt"));
    writeFile(regional + QStringLiteral("/PED/p.txt"));
    writeFile(regional + QStringLiteral("/REGIONAL NORTE/n.txt"));
    // An empty PED in the mirror is enough to raise the merge question. MEDIC and REGIONAL NORTE
    // have no counterpart there and need no answer.
    QDir().mkpath(espejo + QStringLiteral("/PED"));
    script.answerQuestion(QStringLiteral("Cancelar"), QStringLiteral("PED"));

    try {
        run(true);
        FAIL() << "the cancel did not fail the run";
    } catch (const Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Se presentó un error al copiar el Directorio PED"));
    }

    script.expectUsedUp();
    // MEDIC was moved before the question and is not brought back; PED and the folder after it
    // have not left the source.
    EXPECT_EQ(filesBelow(espejo), QStringList{QStringLiteral("MEDIC/m.txt")});
    EXPECT_EQ(filesBelow(regional), (QStringList{QStringLiteral("PED/p.txt"), QStringLiteral("REGIONAL NORTE/n.txt")}));
    // The failure reaches the caller as an error only; the run itself shows no message box.
    EXPECT_TRUE(messages().isEmpty());
}

// The job's Cancel (the strip's button, an interrupt on the command line) is no failure of the
// folder routine: the job ends cancelled, the folders after stay where they are, and the closing
// line counts them among what was not done.
TEST_F(CopiaRegionalTest, TheJobsCancelEndsTheRunAsCancelled) {
    writeFile(regional + QStringLiteral("/MEDIC/m.txt"), "medico");
    writeFile(regional + QStringLiteral("/PED/p.txt"), "plan");
    std::chrono::steady_clock::time_point now{};
    // The callback needs the job it is passed to, so it goes through this pointer, which has to be
    // set before the job runs.
    Job *running = nullptr;
    Job job(
        QStringLiteral("Copia Regional"), nullptr,
        [&] {
            // Asks for the cancel as soon as one file is done, which leaves MEDIC copied and PED
            // untouched.
            if (running->progress().filesDone >= 1)
                running->cancel();
        },
        [&] { return now += Job::reportInterval; });
    running = &job;

    EXPECT_EQ(job.run([&](JobReport &trabajo) { CopiaRegional(regional, espejo, false).copiar(trabajo); }),
              JobOutcome::Cancelled);

    EXPECT_TRUE(
        job.closingLine().startsWith(QStringLiteral("Copia Regional cancelado por el usuario: hechos 1 de 2 archivos")))
        << job.closingLine().toStdString();
    EXPECT_TRUE(job.closingLine().contains(QStringLiteral("Sin hacer: 1 archivos.")))
        << job.closingLine().toStdString();
    EXPECT_EQ(filesBelow(espejo), QStringList{QStringLiteral("MEDIC/m.txt")});
}

// A folder moved by one rename has moved all its files at once. A cancel that arrives while they
// are being reported takes effect after them: each is journalled as moved and counted as done,
// whether the folder went whole into the mirror or into a folder being merged.
TEST_F(CopiaRegionalTest, ACancelWhileARenamedFolderIsReportedStopsAfterItsFiles) {
    for (const bool combinando : {false, true}) {
        SCOPED_TRACE(combinando ? "renamed inside a merge" : "renamed whole");
        // The first pass leaves PED in the source and the moved files in the mirror, so both trees
        // are cleared before each pass. The source needs no mkpath, since writeFile creates the
        // folders it needs.
        QDir(regional).removeRecursively();
        QDir(espejo).removeRecursively();
        QDir().mkpath(espejo);
        // In the merging pass MEDIC already exists in the mirror but SUB does not. The question is
        // therefore about MEDIC, while SUB can still move by a single rename.
        const QString movida = combinando ? QStringLiteral("MEDIC/SUB") : QStringLiteral("MEDIC");
        for (const char *nombre : {"a.txt", "b.txt", "c.txt"})
            writeFile(regional + QLatin1Char('/') + movida + QLatin1Char('/') + QLatin1String(nombre), "abc");
        writeFile(regional + QStringLiteral("/PED/p.txt"), "p");
        if (combinando) {
            QDir().mkpath(espejo + QStringLiteral("/MEDIC"));
            script.answerQuestion(QStringLiteral("Combinar"), QStringLiteral("MEDIC"));
        }
        // A new journal folder for each pass keeps the rows of the first out of the second. The
        // journal is declared before the job that holds a pointer to it, so it is destroyed after
        // it.
        QTemporaryDir diario;
        const QDate dia(2024, 5, 6);
        // The journal's clock is fixed on the day that is read back below, so the result does not
        // depend on the date of the test run.
        JobJournal journal(diario.path(), [&] { return QDateTime(dia, QTime(8, 0)); });
        std::chrono::steady_clock::time_point now{};
        Job *running = nullptr;
        Job job(
            QStringLiteral("Copia Regional"), &journal,
            [&] {
                if (running->progress().filesDone >= 1)
                    running->cancel();
            },
            [&] { return now += Job::reportInterval; });
        running = &job;
        ScopedPrompts installed(script);

        EXPECT_EQ(job.run([&](JobReport &trabajo) { CopiaRegional(regional, espejo, true).copiar(trabajo); }),
                  JobOutcome::Cancelled);

        script.expectUsedUp();
        // The cancel is asked for once the first file counts as done, yet all 3 files of the
        // renamed folder are counted. With 3 bytes each they make the 9 bytes of the closing line,
        // and p.txt is the one file of 4 not done.
        EXPECT_EQ(job.progress().filesDone, 3);
        EXPECT_TRUE(job.closingLine().contains(QStringLiteral("hechos 3 de 4 archivos, 9 bytes")))
            << job.closingLine().toStdString();
        EXPECT_TRUE(job.closingLine().contains(QStringLiteral("Sin hacer: 1 archivos.")))
            << job.closingLine().toStdString();
        QStringList movidos;
        // Takes from each row the operation, the destination path, the size and the result, for
        // example "movimiento", the path of a.txt in the mirror, 3 and "HECHO". A row with too few
        // fields gives empty texts here, so the comparison fails instead of reading past its end.
        for (const QStringList &linea : journal.read(dia))
            movidos.append(linea.value(2) + QLatin1Char(' ') + linea.value(4) + QLatin1Char(' ') + linea.value(5) +
                           QLatin1Char(' ') + linea.value(7));
        movidos.sort(); // in the folder's order, which the file system decides
        QStringList esperados;
        for (const char *nombre : {"a.txt", "b.txt", "c.txt"})
            esperados.append(QStringLiteral("movimiento %1/%2/%3 3 HECHO").arg(espejo, movida, QLatin1String(nombre)));
        EXPECT_EQ(movidos, esperados);
        EXPECT_EQ(filesBelow(regional), QStringList{QStringLiteral("PED/p.txt")});
    }
}

// A source without any folder to bring over is no error: the run returns normally, asks nothing
// and reports no file.
TEST_F(CopiaRegionalTest, NoRegionalFolderDoesNothing) {
    writeFile(regional + QStringLiteral("/OTRA/x.txt"));

    run(true);

    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_TRUE(report.files.isEmpty());
    EXPECT_TRUE(filesBelow(espejo).isEmpty());
}

} // namespace
} // namespace quenza::transfer
