// quenza-transfer on the in-process application server of a temporary SQLite home: the steps that
// stay on this machine, the job file, the answers of the policy, the preview, the exit codes and
// the lock between two runs of one job.

#include "TransferRun.h"

#include "OperationTestSupport.h"
#include "appserver/Admin.h"
#include "appserver/ServerConfig.h"
#include "cli/CompanySession.h"
#include "cli/ConsoleOutput.h"
#include "cli/RunLock.h"
#include "cli/RunSummary.h"
#include "cli/TransferOptions.h"
#include "cli/TransferSteps.h"
#include "platform/QuenzaPaths.h"
#include "platform/JobJournal.h"
#include "support/TestEnvironment.h"
#include "support/appserver/ModuleServer.h"
#include "../transfer/browse/ServiceFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::test;
using quenza::cli::TransferOptions;

namespace {

// Gives each test a fresh server home and a temporary tree that is the folder of company 1. Tests
// fill the tree through `mirrorFiles` or `writeFile`, start the command through `run` or a job
// file, and then read the tree, the journal, the exit code and the summary.
class TransferCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tree.isValid());
        // Clears the settings first, so company 1 is the only one that has any afterwards.
        m_server.run(QStringLiteral("DELETE FROM NM_COTRA"));
        appserver::Admin::DemoSettings settings;
        settings.folder = m_tree.path();
        appserver::Admin(appserver::ServerConfig::load(appserver::ServerConfig::defaultFilePath()),
                         ModuleServer::Profile)
            .setTransferSettings(1, settings);
        // The trees exist but are empty, so whatever a test finds in them was put there by the
        // test or by the command.
        for (const char *folder : {"Espejo", "Regional", "EspejoRegional", "Clasificacion"})
            QDir().mkpath(path(QString::fromLatin1(folder)));
        m_password = secretFile(m_tree.path(), QStringLiteral("clave"), "clave-ana");
        // The journal folder is shared between tests, and the checks below count its lines.
        QDir(JobJournal::defaultDirectory()).removeRecursively();
    }

    QString path(const QString &relative) const { return m_tree.filePath(relative); }

    // Signed on as ANA on company 1 with the password file, then `arguments`.
    TransferRun run(const QStringList &arguments) const {
        // The sign-on options come first, so that an option repeated in `arguments` comes later
        // and wins, as the company case of the exit codes needs. The user is in lower case here
        // and written ANA elsewhere; both sign on.
        return runTransfer(QStringList{QStringLiteral("--user"), QStringLiteral("ana"), QStringLiteral("--company"),
                                       QStringLiteral("1"), QStringLiteral("--password-file"), m_password} +
                           arguments);
    }

    // Two files of 2 January 2024 and one of another month in the FTP mirror.
    void mirrorFiles() const {
        // With a range of 2024-02-01 to 2024-02-01 the two 020124 names are filed and 020224 is
        // passed over, though it still counts as a file looked at.
        writeFile(path(QStringLiteral("Espejo/NOR01/A020124PED_1.txt")), "plan");
        writeFile(path(QStringLiteral("Espejo/NOR01/J020124MEDIC_0001.txt")), "medico");
        writeFile(path(QStringLiteral("Espejo/NOR01/A020224PED_2.txt")), "otro mes");
    }

    // Writes the file that `--job name` finds. Opening with WriteOnly truncates, so a second call
    // with the same name replaces the job.
    void writeJob(const QString &name, const QString &text) const {
        QDir().mkpath(paths::underHome(QStringLiteral("Trabajos")));
        QFile file(paths::underHome(QStringLiteral("Trabajos/") + name + QStringLiteral(".ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // Declared first and so destroyed last: the server stays up until the tree and the rest of the
    // fixture are gone.
    ModuleServer m_server;
    QTemporaryDir m_tree;
    QString m_password;
};

// The two ends of the range are the same day in the two accepted notations, 2024-02-01 and
// 01/02/2024. If either were read with day and month exchanged, the range would no longer hold
// just that day.
TEST_F(TransferCommandTest, ClassifyFilesTheMirrorAndJournalsEveryFile) {
    mirrorFiles();

    const TransferRun result = run({QStringLiteral("classify"), QStringLiteral("--from"), QStringLiteral("2024-02-01"),
                                    QStringLiteral("--to"), QStringLiteral("01/02/2024"), QStringLiteral("--json")});

    ASSERT_EQ(result.exitCode, 0) << result.both();
    // The first letter and the code in the name choose the folder: A with PED goes to PLAN
    // EDUCACIONAL/ACTIVOS, J with MEDIC to SERVICIOS MÉDICOS/JUBILADOS. The folder NOR01 of the
    // source is dropped.
    EXPECT_EQ(filesBelow(path(QStringLiteral("Clasificacion"))),
              (QStringList{QStringLiteral("PLAN EDUCACIONAL/ACTIVOS/A020124PED_1.txt"),
                           QStringLiteral("SERVICIOS MÉDICOS/JUBILADOS/J020124MEDIC_0001.txt")}));
    // The window's memo lines, then its closing line, on the human stream.
    EXPECT_TRUE(result.err.contains(QStringLiteral("Proceso de Clasificación de Regionales Terminado")));
    // With --json the summary has standard output to itself and the messages go to standard error;
    // without it other tests find the messages on standard output.
    EXPECT_TRUE(result.err.contains(QStringLiteral("Clasificar terminado: ")));
    const QJsonObject summary = result.summary();
    EXPECT_EQ(summary.value(QStringLiteral("result")).toString(), QStringLiteral("done"));
    const QJsonObject step = summary.value(QStringLiteral("steps")).toArray().at(0).toObject();
    EXPECT_EQ(step.value(QStringLiteral("operation")).toString(), QStringLiteral("Clasificar"));
    EXPECT_EQ(step.value(QStringLiteral("files")).toInt(), 3) << "every file looked at";
    const QStringList journal = journalLines({m_tree.path()});
    // The tabs around HECHO match the whole field and not the word inside a path. Two lines
    // against the three files above: the file outside the range is not journalled as done.
    EXPECT_EQ(journal.filter(QStringLiteral("\tHECHO\t")).size(), 2) << journal.join(u'\n').toStdString();
    // Source and destination are neighbouring fields, and <0> stands for the first root passed to
    // `journalLines`, here the tree.
    EXPECT_EQ(journal
                  .filter(QStringLiteral("<0>/Espejo/NOR01/A020124PED_1.txt\t<0>/Clasificacion/PLAN EDUCACIONAL/"
                                         "ACTIVOS/A020124PED_1.txt"))
                  .size(),
              1)
        << journal.join(u'\n').toStdString();
}

// Takes the accepted destinations from the preview's JSON, runs the same range for real and
// compares them with the files then found, so the two must agree on the choice and also on the
// target folder.
TEST_F(TransferCommandTest, PreviewChangesNothingAndListsWhatTheRunThenDoes) {
    mirrorFiles();
    const QStringList range{QStringLiteral("--from"), QStringLiteral("2024-02-01"), QStringLiteral("--to"),
                            QStringLiteral("2024-02-01")};

    const TransferRun preview =
        run(QStringList{QStringLiteral("classify"), QStringLiteral("--preview"), QStringLiteral("--json")} + range);

    ASSERT_EQ(preview.exitCode, 0) << preview.both();
    EXPECT_TRUE(filesBelow(path(QStringLiteral("Clasificacion"))).isEmpty());
    EXPECT_TRUE(journalLines({}).isEmpty()) << "a preview journals nothing";
    QStringList accepted;
    const QJsonArray entries = preview.summary()
                                   .value(QStringLiteral("steps"))
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(QStringLiteral("preview"))
                                   .toArray();
    // The preview lists the file outside the range as well, with a reason other than "aceptado",
    // so there are three entries for two accepted files.
    ASSERT_EQ(entries.size(), 3) << preview.both();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("reason")).toString() == u"aceptado")
            accepted.append(QDir(path(QStringLiteral("Clasificacion")))
                                .relativeFilePath(entry.value(QStringLiteral("destination")).toString()));
    }
    // Sorted to match `filesBelow`, since the preview's order need not be the alphabetical one.
    accepted.sort();
    ASSERT_EQ(accepted.size(), 2) << preview.both();

    const TransferRun real = run(QStringList{QStringLiteral("classify")} + range);

    ASSERT_EQ(real.exitCode, 0) << real.both();
    EXPECT_EQ(filesBelow(path(QStringLiteral("Clasificacion"))), accepted);
}

// "skip" leaves a file already in the regional mirror and brings the others; "replace" replaces it;
// a move sends the source it skipped to the trash afterwards; the preview says so beforehand.
TEST_F(TransferCommandTest, OnExistsAnswersTheQuestionsOfAMergedFolder) {
    // One run of the regional step over a folder where A020124X_1.txt already exists and
    // A020124X_2.txt does not. The reason and the content kept concern the first; the second has
    // to arrive in each case.
    struct Case {
        const char *policy;
        bool copy;
        const char *reason; // the preview's for the file already there
        QByteArray kept;    // what the mirror then holds under its name
    };
    const Case cases[] = {
        {"skip", true, "se omite: ya existe", "ya estaba"},
        {"replace", true, "reemplaza", "nuevo"},
        {"skip", false, "se omite: ya existe; el origen va a la papelera", "ya estaba"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.policy << (c.copy ? " copy" : " move"));
        const QString mirror = path(QStringLiteral("EspejoRegional"));
        // The previous case left both files in the mirror. Without the reset A020124X_2.txt would
        // exist too, and its reason would no longer be "nuevo".
        QDir(mirror).removeRecursively();
        writeFile(mirror + QStringLiteral("/REGIONAL NORTE/ACTIVOS/A020124X_1.txt"), "ya estaba");
        // Written anew for each case, so that a case does not depend on what the one before it
        // left in the sources.
        writeFile(path(QStringLiteral("Regional/REGIONAL NORTE/ACTIVOS/A020124X_1.txt")), "nuevo");
        writeFile(path(QStringLiteral("Regional/REGIONAL NORTE/ACTIVOS/A020124X_2.txt")), "otro");
        // The trash is not emptied between cases, so the check below uses the difference from this
        // count.
        const qsizetype trashedBefore = trashedNames().size();

        QStringList arguments{QStringLiteral("regional"), QStringLiteral("--on-exists"), QString::fromLatin1(c.policy)};
        // Moving is the default of this step; --copy is what keeps the sources.
        if (c.copy)
            arguments.append(QStringLiteral("--copy"));
        const TransferRun preview = run(arguments + QStringList{QStringLiteral("--preview"), QStringLiteral("--json")});
        ASSERT_EQ(preview.exitCode, 0) << preview.both();
        QStringList reasons;
        // Builds one string per file from its name and reason, such as "A020124X_1.txt reemplaza".
        // The list isn't sorted, so the order of the preview is checked as well.
        for (const QJsonValue &entry : preview.summary()
                                           .value(QStringLiteral("steps"))
                                           .toArray()
                                           .at(0)
                                           .toObject()
                                           .value(QStringLiteral("preview"))
                                           .toArray())
            reasons.append(QFileInfo(entry.toObject().value(QStringLiteral("destination")).toString()).fileName() +
                           u' ' + entry.toObject().value(QStringLiteral("reason")).toString());
        EXPECT_EQ(reasons, (QStringList{QStringLiteral("A020124X_1.txt ") + QString::fromUtf8(c.reason),
                                        QStringLiteral("A020124X_2.txt nuevo")}));
        EXPECT_EQ(filesBelow(mirror), QStringList{QStringLiteral("REGIONAL NORTE/ACTIVOS/A020124X_1.txt")})
            << "the preview copies nothing";

        // Runs without --json, so the question and the policy's answer to it appear on standard
        // output, where the check below looks for them.
        const TransferRun result = run(arguments);

        ASSERT_EQ(result.exitCode, 0) << result.both();
        EXPECT_EQ(readFile(mirror + QStringLiteral("/REGIONAL NORTE/ACTIVOS/A020124X_1.txt")), c.kept);
        EXPECT_EQ(readFile(mirror + QStringLiteral("/REGIONAL NORTE/ACTIVOS/A020124X_2.txt")), "otro");
        EXPECT_TRUE(result.out.contains(QStringLiteral("Confirmar reemplazo de archivo"))) << result.both();
        if (c.copy) {
            EXPECT_TRUE(QFile::exists(path(QStringLiteral("Regional/REGIONAL NORTE/ACTIVOS/A020124X_2.txt"))))
                << "--copy keeps the sources";
        } else {
            // A020124X_2.txt left by being moved and A020124X_1.txt, which was skipped, went to
            // the trash. That empties the source tree and adds exactly one name to the trash.
            EXPECT_TRUE(filesBelow(path(QStringLiteral("Regional"))).isEmpty());
            EXPECT_EQ(trashedNames().size(), trashedBefore + 1) << "the skipped source is in the trash";
        }
    }
}

// One command line with the exit code and the message it must give. `own` serves the cases that
// bring their own password file and so can't go through `run`.
struct ExitCase {
    const char *name;
    QStringList arguments; // after the sign-on options, unless `own`
    int exitCode;
    const char *message; // part of standard error
    bool own = false;    // the arguments are the whole command line
};

TEST_F(TransferCommandTest, ExitCodesSayWhatHappened) {
    mirrorFiles();
    const QString leaky = secretFile(m_tree.path(), QStringLiteral("abierta"), "clave-ana");
    // Read permission for others is enough to have the file refused, even though the password in
    // it is right. The refusal is a usage error, code 2, and not a failed sign-on, code 3.
    QFile::setPermissions(leaky, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const QString wrong = secretFile(m_tree.path(), QStringLiteral("mala"), "otra-clave");
    // The mirror's files carry a date of 2024, so today's range matches none of them. A
    // classification that files nothing still ends with 0.
    const QStringList classify{QStringLiteral("classify"), QStringLiteral("--from"), QStringLiteral("today"),
                               QStringLiteral("--to"), QStringLiteral("today")};
    // Stands in for what `run` would add, without the password file.
    const QStringList ana{QStringLiteral("--user"), QStringLiteral("ANA"), QStringLiteral("--company"),
                          QStringLiteral("1")};
    // The codes tell how far a run came: 2 when the command line is refused, 3 when the sign-on or
    // the company is, 5 when the first step fails and 1 when a later one does. The same
    // unreachable service gives 5 on its own and 1 after a classification that succeeded.
    const ExitCase cases[] = {
        {"all done", classify, 0, ""},
        {"no step", {}, 2, "No step given"},
        {"unknown option", {QStringLiteral("backup"), QStringLiteral("--speed")}, 2, "unknown option --speed"},
        {"classify without a range", {QStringLiteral("classify")}, 2, "classify needs --from DATE"},
        {"ask without a terminal",
         {QStringLiteral("regional"), QStringLiteral("--on-exists"), QStringLiteral("ask")},
         2,
         "needs a terminal"},
        {"a password file others may read", ana + QStringList{QStringLiteral("--password-file"), leaky} + classify, 2,
         "may be read by others", true},
        {"a wrong password", ana + QStringList{QStringLiteral("--password-file"), wrong} + classify, 3,
         "Usuario o contraseña no válidos", true},
        {"a company of no permission",
         {QStringLiteral("--company"), QStringLiteral("7"), QStringLiteral("backup")},
         3,
         "no permission on company 7"},
        {"first step fails", {QStringLiteral("download"), QStringLiteral("--service-url"), stoppedServiceUrl()}, 5, ""},
        {"a later step fails",
         classify + QStringList{QStringLiteral("download"), QStringLiteral("--service-url"), stoppedServiceUrl()}, 1,
         ""},
    };
    for (const ExitCase &c : cases) {
        SCOPED_TRACE(c.name);
        // For company 7 `run` still puts `--company 1` in front; the later option takes effect, as
        // the message names company 7.
        const TransferRun result = c.own ? runTransfer(c.arguments) : run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.both();
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.message))) << result.both();
    }
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Regional")))) << "a refused run touched nothing";

    // The settings: none for the company.
    m_server.run(QStringLiteral("DELETE FROM NM_COTRA"));
    // Comes after the loop because the cases above need the settings row. Its absence has a code
    // of its own, 4, and is found after the sign-on and before any step.
    const TransferRun noSettings = run(classify);
    EXPECT_EQ(noSettings.exitCode, 4) << noSettings.both();
    EXPECT_TRUE(noSettings.err.contains(QStringLiteral("No Existe parametrizacion en ZNmCotra."))) << noSettings.both();
}

TEST_F(TransferCommandTest, AJobRunsItsStepsInOrderAndStopsAtTheFirstThatFails) {
    mirrorFiles();
    // The download points to a stopped service, so the middle step fails: the one before it shows
    // that finished work stays, the one after it that the job stops.
    writeJob(QStringLiteral("nightly"),
             QStringLiteral("[Trabajo]\npasos = classify download backup\nuser = ANA\ncompany = 1\n"
                            "password-file = %1\nfrom = 2024-02-01\nto = 2023-01-01\nservice-url = %2\n"
                            "backup-to = %3\n")
                 .arg(m_password, stoppedServiceUrl(), path(QStringLiteral("Copias"))));

    // The command line's --to overrides the job file's, which would refuse the range.
    const TransferRun result = runTransfer({QStringLiteral("--job"), QStringLiteral("nightly"), QStringLiteral("--to"),
                                            QStringLiteral("2024-02-01"), QStringLiteral("--json")});

    // Code 1 and not 5, because the classification had already succeeded when the download failed.
    EXPECT_EQ(result.exitCode, 1) << result.both();
    const QJsonObject summary = result.summary();
    EXPECT_EQ(summary.value(QStringLiteral("job")).toString(), QStringLiteral("nightly"));
    const QJsonArray steps = summary.value(QStringLiteral("steps")).toArray();
    // A step that was not reached has no entry in `steps`; its name goes to `notRun`.
    ASSERT_EQ(steps.size(), 2) << result.both();
    EXPECT_EQ(steps.at(0).toObject().value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    EXPECT_EQ(steps.at(1).toObject().value(QStringLiteral("state")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(summary.value(QStringLiteral("notRun")).toArray(), QJsonArray{QStringLiteral("backup")});
    EXPECT_EQ(filesBelow(path(QStringLiteral("Clasificacion"))).size(), 2);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Copias")))) << "the step after the failing one did not run";
}

// A backup whose folder copy fails says why, after its own message, in the error and in the job's
// closing line: here the copy would go into the tree it copies.
TEST_F(TransferCommandTest, AFailedBackupSaysWhyTheCopyFailed) {
    // Gives the backup something to copy, so the failure comes from the chosen target and not from
    // an empty source.
    writeFile(path(QStringLiteral("Clasificacion/RESULTADOS/A020124NOR01.nap")), "resultado");
    const QString source = path(QStringLiteral("Clasificacion"));

    const TransferRun result = run({QStringLiteral("backup"), QStringLiteral("--backup-from"), source,
                                    QStringLiteral("--backup-to"), source + QStringLiteral("/Copias")});

    EXPECT_EQ(result.exitCode, 5) << result.both();
    // Both %1 are filled with the source folder. The text stops after the opening bracket because
    // the backup folder's date and time follow, which the test can't know.
    const QString reason = QStringLiteral("Se presentó un error al copiar el Directorio: No se puede copiar la carpeta "
                                          "\"%1\": la carpeta de destino \"%1/Copias/[")
                               .arg(source);
    const QStringList lines = result.out.split(u'\n');
    // Exactly one line, so the error is neither lost nor reported twice.
    EXPECT_EQ(lines.filter(QStringLiteral("Error: ") + reason).size(), 1) << result.both();
    // The two filters together ask for a single line that holds both the closing figures and the
    // reason.
    EXPECT_EQ(lines.filter(QStringLiteral("Copiar BackUp terminó con error: hechos 0 archivos")).filter(reason).size(),
              1)
        << result.both();
    // The reason names the backup folder as the user knows it, never the name it fills under.
    EXPECT_FALSE(result.out.contains(QStringLiteral(".parcial"))) << result.both();
    // The refusal has to come before the copy puts files into its own source.
    EXPECT_TRUE(filesBelow(source + QStringLiteral("/Copias")).isEmpty());
}

// The test holds the job's lock itself and so plays the first run. One command is told not to wait
// and must give up at once with code 6; another waits and must finish once the lock is released.
TEST_F(TransferCommandTest, ASecondRunOfTheSameJobWaitsOrRefuses) {
    mirrorFiles();
    writeJob(QStringLiteral("nightly"),
             QStringLiteral("[Trabajo]\npasos = classify\nuser = ANA\ncompany = 1\npassword-file = %1\n"
                            "from = 2024-02-01\nto = 2024-02-01\n")
                 .arg(m_password));
    // An optional lets the test release the lock midway with `reset` and not at the end of the
    // scope. The path must be the one the command uses for this job: the job's name with .lock,
    // beside its .ini.
    std::optional<cli::RunLock> first(paths::underHome(QStringLiteral("Trabajos/nightly.lock")));
    ASSERT_TRUE(first->tryAcquire());

    const TransferRun refused =
        runTransfer({QStringLiteral("--job"), QStringLiteral("nightly"), QStringLiteral("--no-wait")});
    EXPECT_EQ(refused.exitCode, 6) << refused.both();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("already running"))) << refused.both();
    // The refusal comes before any step has run.
    EXPECT_TRUE(filesBelow(path(QStringLiteral("Clasificacion"))).isEmpty());

    // Started directly, because this run has to be observed while it is still waiting and
    // `runTransfer` returns a finished result.
    QProcess waiting;
    waiting.setProgram(builtBinary(QStringLiteral("quenza-transfer")));
    waiting.setArguments({QStringLiteral("--job"), QStringLiteral("nightly")});
    waiting.start();
    QByteArray said;
    // Output arrives in pieces of any size, so the text is searched in what has been gathered so
    // far. The loop also ends when the process finishes or says nothing for 60 seconds, and the
    // assertion then shows what was read.
    while (!said.contains("Esperando") && waiting.waitForReadyRead(60000))
        said += waiting.readAllStandardOutput();
    ASSERT_TRUE(said.contains("Esperando")) << said.constData();
    EXPECT_TRUE(filesBelow(path(QStringLiteral("Clasificacion"))).isEmpty()) << "nothing while it waits";
    // Destroying the lock releases it, and the waiting run can take it and go on.
    first.reset();
    ASSERT_TRUE(waiting.waitForFinished(120000));
    EXPECT_EQ(waiting.exitCode(), 0) << waiting.readAllStandardError().constData();
    // The wait ended in a real run, not merely in exit code 0.
    EXPECT_EQ(filesBelow(path(QStringLiteral("Clasificacion"))).size(), 2);
}

// quenza-transfer with `arguments` on a terminal of its own `columns` wide (script(1) gives the run
// one), `input` typed on it; what the terminal showed.
QByteArray runOnATerminal(const QStringList &arguments, const QByteArray &input, int columns, int &exitCode) {
    QStringList command{builtBinary(QStringLiteral("quenza-transfer"))};
    command += arguments;
    // The words are joined into one shell command, so quotes keep blanks in paths together. An
    // argument must not contain a single quote itself, as that would end the quoting early.
    for (QString &word : command)
        word = u'\'' + word + u'\'';
    QProcess terminal;
    // `-e` makes script return the command's own exit code, `-c` gives the command, and the
    // recording goes to /dev/null. The width is set on the new terminal before quenza-transfer
    // starts and reads it. `arg` is applied before the words are appended, so a percent sign in
    // them stays as it is.
    terminal.start(QStringLiteral("script"),
                   {QStringLiteral("-qec"), QStringLiteral("stty cols %1; ").arg(columns) + command.join(u' '),
                    QStringLiteral("/dev/null")});
    terminal.write(input);
    // Ends the input after the typed answers, so a question beyond them meets the end of input and
    // does not wait for more.
    terminal.closeWriteChannel();
    // A command still running after two minutes is killed; the wait below then collects it, so its
    // exit status is known when it is read.
    if (!terminal.waitForFinished(120000))
        terminal.kill();
    terminal.waitForFinished();
    // A killed or crashed run gives -1, which can't be mistaken for a code of the command.
    exitCode = terminal.exitStatus() == QProcess::NormalExit ? terminal.exitCode() : -1;
    return terminal.readAllStandardOutput();
}

// The progress lines a terminal showed: each rewrites the line in place and is rewritten in turn,
// where a log line ends with its line break.
QStringList progressLines(const QByteArray &shown) {
    QStringList lines;
    // A progress line starts with a carriage return and the sequence that clears the line, ESC [
    // K, three bytes. In "\r\033[KCopia 1\r\033[KListo\r\n" the piece "Copia 1" is followed by
    // another rewrite and is kept, while "Listo" is followed by a line feed and is a log line.
    const QList<QByteArray> pieces = shown.split('\r');
    // Stops before the last piece, since what follows a piece decides whether it is progress.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        // A size of 3 is the clearing sequence alone, which blanks the line and shows no progress.
        if (pieces.at(i).startsWith("\033[K") && pieces.at(i).size() > 3 && !pieces.at(i + 1).startsWith('\n'))
            lines.append(QString::fromUtf8(pieces.at(i).mid(3)));
    }
    return lines;
}

// On a terminal the progress is one line rewritten in place, never wider than the terminal (a
// wrapped line could not be rewritten: its first rows would stay), and "ask" puts the questions to
// the person, whose answers hold: merge the folder (1, "Combinar"), skip the file already there (3,
// "Omitir").
TEST_F(TransferCommandTest, OnATerminalProgressFollowsTheFileAndAskAsksThePerson) {
    const QString mirror = path(QStringLiteral("EspejoRegional"));
    writeFile(mirror + QStringLiteral("/MEDIC/A020124MEDIC_1.txt"), "ya estaba");
    writeFile(path(QStringLiteral("Regional/MEDIC/A020124MEDIC_1.txt")), "nuevo");
    // A file of 1 MiB that is new to the mirror; its size is compared after the copy.
    writeFile(path(QStringLiteral("Regional/MEDIC/A020124MEDIC_2.txt")), QByteArray(1 << 20, 'm'));
    int exitCode = -1;
    // The typed text answers two questions in the order they are put, the folder's first and then
    // the file's. A different order would give each question the other's answer.
    const QByteArray shown = runOnATerminal(
        {QStringLiteral("regional"), QStringLiteral("--copy"), QStringLiteral("--on-exists"), QStringLiteral("ask"),
         QStringLiteral("--user"), QStringLiteral("ANA"), QStringLiteral("--company"), QStringLiteral("1"),
         QStringLiteral("--password-file"), m_password},
        "1\n3\n", 60, exitCode);

    EXPECT_EQ(exitCode, 0) << shown.constData();
    EXPECT_TRUE(shown.contains("Confirmar reemplazo de archivo")) << shown.constData();
    EXPECT_TRUE(shown.contains("3) Omitir")) << shown.constData();
    EXPECT_EQ(readFile(mirror + QStringLiteral("/MEDIC/A020124MEDIC_1.txt")), "ya estaba");
    EXPECT_EQ(readFile(mirror + QStringLiteral("/MEDIC/A020124MEDIC_2.txt")).size(), 1 << 20);
    // Filtering by the operation's name leaves out rewritten lines that don't report this step.
    const QStringList progress = progressLines(shown).filter(QStringLiteral("Copia Regional"));
    ASSERT_FALSE(progress.isEmpty()) << shown.constData();
    // One less than the 60 columns of the terminal, so the last column stays free. The size is
    // counted after decoding UTF-8, because the ellipsis and the dash take several bytes but one
    // character each.
    for (const QString &line : progress)
        EXPECT_LE(line.size(), 59) << line.toStdString();
}

// An FTP server whose listing of /A takes 300 ms: the download's first report after that listing
// comes while it still lists, before any file.
const QString slowListingOfA = QStringLiteral(R"(
import time
class Handler(FTPHandler):
    def slow(self, path):
        if path.rstrip("/").endswith("/A"):
            time.sleep(0.3)
    def ftp_LIST(self, path):
        self.slow(path)
        return FTPHandler.ftp_LIST(self, path)
    def ftp_MLSD(self, path):
        self.slow(path)
        return FTPHandler.ftp_MLSD(self, path)
)");

// While the download lists the remote tree ahead of its first file, the terminal's progress line
// says which directory it lists, as the window's strip does; the log lines stay whole.
TEST_F(TransferCommandTest, OnATerminalTheDownloadShowsWhichDirectoryItLists) {
    // Asks for pyftpdlib in particular, because the slowed listing is a handler class written for
    // it.
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, FtpServerKind::Pyftpdlib);
    QTemporaryDir served;
    ASSERT_TRUE(served.isValid());
    // Two directories with one file each. While /A is reported, the file in it is already counted
    // and /B is still to be listed, which gives the "(1 de 2)" and "0 de 1 archivos" expected
    // below.
    writeFile(served.filePath(QStringLiteral("A/a1.txt")), "a1");
    writeFile(served.filePath(QStringLiteral("B/b1.txt")), "b1");
    FtpTestServer ftp;
    // The handler has to be set before `start`, which launches the server with it.
    ftp.setPyftpdlibHandler(slowListingOfA);
    const FtpServerEndpoint endpoint = ftp.start(served.path(), FtpServerMode::Plain, FtpServerKind::Pyftpdlib);
    ServiceProcess service;
    ASSERT_FALSE(service.url().isEmpty()) << service.startError().toStdString();
    const QString ftpPassword = secretFile(m_tree.path(), QStringLiteral("clave-ftp"), endpoint.password.toUtf8());

    int exitCode = -1;
    // The 200 columns leave room for the whole progress line, so the text can be compared without
    // an ellipsis. The service and the FTP server are given as options and take the place of the
    // company's settings; nothing is typed.
    const QByteArray shown =
        runOnATerminal({QStringLiteral("download"), QStringLiteral("--user"), QStringLiteral("ANA"),
                        QStringLiteral("--company"), QStringLiteral("1"), QStringLiteral("--password-file"), m_password,
                        QStringLiteral("--service-url"), service.url(), QStringLiteral("--ftp-host"), endpoint.host,
                        QStringLiteral("--ftp-port"), QString::number(endpoint.port), QStringLiteral("--ftp-user"),
                        endpoint.user, QStringLiteral("--ftp-password-file"), ftpPassword, QStringLiteral("--mirror"),
                        path(QStringLiteral("Espejo"))},
                       {}, 200, exitCode);

    EXPECT_EQ(exitCode, 0) << shown.constData();
    // The carriage return and the clearing sequence are part of the expected text, so a log line
    // with the same words would not satisfy the check.
    EXPECT_TRUE(shown.contains("\r\033[KCopiar: Listando /A (1 de 2) — 0 de 1 archivos")) << shown.constData();
    // A terminal turns a line feed into carriage return and line feed, so this ending shows that
    // the log line was completed and not overwritten by progress.
    for (const char *line : {"BTNCOPIAR - Procesando directorio: /A\r\n", "BTNCOPIAR - Procesando directorio: /B\r\n"})
        EXPECT_TRUE(shown.contains(line)) << line << "\n" << shown.constData();
    EXPECT_EQ(readFile(path(QStringLiteral("Espejo/B/b1.txt"))), "b1");
}

// An interrupt (SIGINT sets the flag the steps ask) cancels the running job through the job's own
// cancel at its first report: nothing is copied or journalled as done, no partial backup is left
// and the run ends with 130.
TEST_F(TransferCommandTest, AnInterruptCancelsTheRunningStep) {
    // A real file to copy, so an empty backup folder afterwards is due to the cancel and not to an
    // empty source.
    writeFile(path(QStringLiteral("Clasificacion/RESULTADOS/A020124NOR01.nap")), QByteArray(1 << 20, 'r'));
    // The steps are run inside the test process, so the interrupt can be simulated by a function
    // and no signal has to hit the right moment. The options hold no sign-on, which is given
    // separately below.
    const TransferOptions options = TransferOptions::fromArguments(
        {QStringLiteral("backup"), QStringLiteral("--backup-to"), path(QStringLiteral("Copias"))});
    cli::SignOnRequest request;
    request.connectionKind = QStringLiteral("NET");
    request.user = QStringLiteral("ANA");
    request.credential = QStringLiteral("clave-ana");
    request.company = 1;
    const cli::CompanySession session(request);
    // The console writes to an unnamed temporary file, which the system removes when it is closed,
    // and not into the test's own output.
    std::FILE *sink = std::tmpfile();
    ASSERT_TRUE(sink);
    cli::ConsoleOutput console(sink);
    JobJournal journal(JobJournal::defaultDirectory());
    // The last argument is what the steps ask to learn whether they were interrupted. It answers
    // true from the first question on, so the cancel does not depend on timing.
    cli::TransferSteps steps(options, session, console, journal, [] { return true; });

    cli::RunSummary summary;
    // `run` returns the cancelled step as a result, and the summary derives the exit code from the
    // results it holds.
    summary.steps.append(steps.run(QStringLiteral("backup")));

    // Closed after the step has returned, since the console writes to it while the step runs.
    std::fclose(sink);
    EXPECT_EQ(summary.steps.constFirst().state, cli::StepResult::State::Cancelled);
    EXPECT_EQ(summary.exitCode(), cli::ExitCode::Cancelled);
    // `filesBelow` counts hidden files too, so a half-filled backup under any name would show up
    // here.
    EXPECT_TRUE(filesBelow(path(QStringLiteral("Copias"))).isEmpty())
        << filesBelow(path(QStringLiteral("Copias"))).join(u' ').toStdString();
    EXPECT_TRUE(journalLines({m_tree.path()}).filter(QStringLiteral("\tHECHO\t")).isEmpty())
        << journalLines({m_tree.path()}).join(u'\n').toStdString();
}

} // namespace
