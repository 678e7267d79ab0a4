// A nightly job of download, classification, return and backup through quenza-transfer ends with
// the same files and the same journal lines as the same steps clicked in the signed-on window, on
// the real stack: the in-process application server, the file-transfer service and an FTP server.

#include "TransferRun.h"

#include "../transfer/browse/ServiceFixture.h"
#include "../transfer/window/VentanaTestSupport.h"
#include "appserver/Admin.h"
#include "appserver/ServerConfig.h"
#include "platform/JobJournal.h"
#include "platform/QuenzaPaths.h"
#include "platform/ftp/FtpSession.h"
#include "transfer/DirectoryList.h"
#include "transfer/PropertyControls.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::test;

namespace {

// A name with spaces and an accent, which both runs have to carry through unchanged for their file
// lists to match.
const QString dualCondition = QStringLiteral("WPZ_PERSONAL DE DOBLE CONDICIÓN.INF");

// Creates the parent folders first, because QFile::open does not.
void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// A file that can't be opened reads as empty, so a comparison with expected content fails without
// a separate existence check.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Paths are relative to `root`, so trees under different roots can be compared. Hidden files
// count, which exposes leftovers, while empty folders don't show. The sort is needed because
// QDirIterator yields files in no fixed order.
QStringList filesBelow(const QString &root) {
    QStringList files;
    QDirIterator walk(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files.append(QDir(root).relativeFilePath(walk.next()));
    files.sort();
    return files;
}

// The state is checked first because a click on a hidden or disabled button would have no effect,
// and the test would then fail far from the cause.
void clic(QWidget &boton) {
    EXPECT_TRUE(boton.isVisible() && boton.isEnabled()) << boton.objectName().toStdString();
    QTest::mouseClick(&boton, Qt::LeftButton, {}, boton.rect().center());
}

// Files below `root` with a backup folder's date and time as [fecha].
QStringList filesWithoutDates(const QString &root) {
    // Matches eight digits, a blank and three pairs of digits in brackets, such as "[01022024
    // 23-15-07]". The two backups run at different times, so their folder names would differ
    // without this replacement.
    static const QRegularExpression backupFolder(QStringLiteral("\\[\\d{8} \\d{2}-\\d{2}-\\d{2}\\]"));
    QStringList files = filesBelow(root);
    for (QString &file : files)
        file.replace(backupFolder, QStringLiteral("[fecha]"));
    return files;
}

// Holds what the window's run and the command's run share: the FTP server, the transfer service,
// the journal folder and the settings of company 1. Each run works in its own root, which
// `prepare` fills and makes the company's folder, so `prepare` has to come right before the run it
// serves.
class TransferAgainstWindowTest : public VentanaTest {
protected:
    void SetUp() override {
        VentanaTest::SetUp();
        QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, FtpTestServer::preferredKind(FtpServerMode::Plain));
        // The result files of the return go to an office's Resultados folder, which starts empty
        // here.
        for (const char *office : {"NOR01", "CEN02"})
            QDir().mkpath(m_ftpTree.filePath(QString::fromLatin1(office) + QStringLiteral("/Resultados")));
        writeFile(m_ftpTree.filePath(QStringLiteral("NOR01/A020124PED_1.txt")), "plan");
        writeFile(m_ftpTree.filePath(QStringLiteral("NOR01/J020124MEDIC_0001.txt")), "medico");
        writeFile(m_ftpTree.filePath(QStringLiteral("CEN02/T020124PIG_3.txt")), "pignoracion");
        // Its 020224 differs from the 020124 of the others: a classification limited to 1 February
        // 2024 takes those and passes over this one.
        writeFile(m_ftpTree.filePath(QStringLiteral("CEN02/A020224PED_9.txt")), "otro mes");
        m_endpoint = m_ftp.start(m_ftpTree.path(), FtpServerMode::Plain);
        // A new service process for each test; its address exists only once it has started, so the
        // check and the seeding follow.
        m_service = std::make_unique<ServiceProcess>();
        ASSERT_FALSE(m_service->url().isEmpty()) << m_service->startError().toStdString();
        sembrarServicio(m_service->url());
        // Journal lines left by an earlier test would otherwise be counted as this one's.
        QDir(JobJournal::defaultDirectory()).removeRecursively();
    }

    // The company's settings pointing at `root`, and what the payroll runs left there: result
    // files in the classification tree, an empty regional tree.
    void prepare(const QString &root) {
        // Stores settings that point company 1 at `root`. The command later finds its trees
        // through them, as its job file names just the backup's target.
        appserver::Admin::DemoSettings settings;
        settings.folder = root;
        settings.ftpHost = m_endpoint.host;
        settings.ftpUser = m_endpoint.user;
        // ASSERT_TRUE leaves only this function, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        for (const char *tree :
             {"Espejo", "Regional/MEDIC", "Regional/PED", "EspejoRegional", "Clasificacion", "Copias"})
            ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QString::fromLatin1(tree)));
        // The end of the name, NOR01, is the office: the return delivers this file to
        // NOR01/Resultados on the FTP server.
        writeFile(root + QStringLiteral("/Clasificacion/RESULTADOS/A020124NOR01.nap"), "resultado norte");
        writeFile(root + QStringLiteral("/Clasificacion/RESULTADOS/") + dualCondition, "doble");
        appserver::Admin(appserver::ServerConfig::load(appserver::ServerConfig::defaultFilePath()),
                         ModuleServer::Profile)
            .setTransferSettings(1, settings);
        // The FTP server of this fixture runs in plain mode, so SSL is switched off in the row.
        // This comes after the settings are stored, since it updates the row they belong to.
        m_servidor.run(QStringLiteral("UPDATE NM_COTRA SET SSL_SOPO = '0' WHERE COD_EMPR = 1"));
    }

    // The four steps clicked in the signed-on window, each as a person does it.
    void clickInTheWindow(const QString &root) {
        TFrmVaZeduv &ventana = mostrar();
        ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
        // NM_COTRA keeps the port as a 16-bit integer, which a free port may exceed: typed, as the password.
        ventana.EdtPuerto->setText(QString::number(m_endpoint.port));
        ventana.EdtPassword->setText(m_endpoint.password);
        clic(*ventana.BtnConectar);
        // The copy needs the connection, so a failed sign-on to the FTP server stops here and
        // shows the window's log.
        ASSERT_TRUE(ventana.FTP->isConnected()) << ventana.TxtLog->toPlainText().toStdString();
        clic(*ventana.BtnCopiar);

        // A button on a tab that isn't current is not visible, and `clic` expects a visible one,
        // so the tab is changed before its button is clicked.
        ventana.PgcOpciones->setCurrentWidget(ventana.TbsClasificacion);
        ventana.LstDirFTPE->setDirectory(root + QStringLiteral("/Espejo"));
        ventana.LstDirRE->setDirectory(root + QStringLiteral("/EspejoRegional"));
        ventana.LstDirCla->setDirectory(root + QStringLiteral("/Clasificacion"));
        // The same day at both ends, which includes that day. The window takes day/month/year:
        // this is the 2024-02-01 of the job file.
        ventana.TxtFecha1->setText(QStringLiteral("01/02/2024"));
        ventana.TxtFecha2->setText(QStringLiteral("01/02/2024"));
        ventana.ChkCFTP->setChecked(true);
        ventana.ChkCR->setChecked(true);
        clic(*ventana.BtnClasificar);

        // The answers are queued before the clicks because a message box is modal and would hold
        // up the click that opened it. Two boxes are expected over the return and the backup
        // together.
        ScriptedPrompts guion;
        guion.answerMessageBox(PromptButton::Ok, QStringLiteral("Proceso Terminado"));
        guion.answerMessageBox(PromptButton::Ok, QStringLiteral("Proceso Terminado"));
        ScopedPrompts instalado(guion);
        ventana.PgcOpciones->setCurrentWidget(ventana.TbsRegionales);
        // No button is clicked on this tab. Its folder is set because it is the regional tree into
        // which the return delivers.
        ventana.LstDirReg->setDirectory(root + QStringLiteral("/Regional"));
        ventana.PgcOpciones->setCurrentWidget(ventana.TbsRetorno);
        ventana.LstDirRC->setDirectory(root + QStringLiteral("/Clasificacion"));
        clic(*ventana.BtnRetorna);

        ventana.PgcOpciones->setCurrentWidget(ventana.TbsCopias);
        ventana.LstDirBU1->setDirectory(root + QStringLiteral("/Clasificacion"));
        ventana.LstDirBU2->setDirectory(root + QStringLiteral("/Copias"));
        clic(*ventana.BtnBackUp);
        // Fails if fewer boxes appeared than were answered, so a step that ended without its
        // closing message is noticed.
        guion.expectUsedUp();
        EXPECT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
        // Releases the window before the command's run starts; `ventana` must not be used after
        // this.
        m_ventana.reset();
    }

    // Members are destroyed in reverse order, so the service and the FTP server are gone before
    // the folder they serve is removed. Keep the folder declared first.
    QTemporaryDir m_ftpTree;
    FtpTestServer m_ftp;
    // Filled by `start` in SetUp; its port changes from run to run and has to be passed on to the
    // window and to the command.
    FtpServerEndpoint m_endpoint;
    std::unique_ptr<ServiceProcess> m_service;
};

// Runs the four steps twice, first in the window and then as a job, each under its own root, and
// compares the relative file lists and the journals. The window's result is the expected value, so
// nothing but a few landmarks is written out here.
TEST_F(TransferAgainstWindowTest, ANightlyJobDoesWhatTheWindowsClicksDo) {
    const QString byWindow = m_carpeta.filePath(QStringLiteral("ventana"));
    const QString byCommand = m_carpeta.filePath(QStringLiteral("orden"));
    ASSERT_NO_FATAL_FAILURE(prepare(byWindow));
    ASSERT_NO_FATAL_FAILURE(clickInTheWindow(byWindow));
    const QStringList windowFiles = filesWithoutDates(byWindow);
    // The root is replaced by a placeholder in the journal lines, which makes the lines of two
    // different roots comparable.
    const QStringList windowJournal = journalLines({byWindow});
    // Without landmarks such as this one, two runs that both did nothing would compare as equal.
    ASSERT_TRUE(windowFiles.contains(QStringLiteral("Clasificacion/PIGNORACIONES/TEMPORALES/T020124PIG_3.txt")))
        << windowFiles.join(u'\n').toStdString();
    // Every step left its files in the journal.
    for (const char *operation : {"Copiar\tdescarga", "Clasificar\t", "Retornar\t", "Copiar BackUp\t"})
        EXPECT_FALSE(windowJournal.filter(QString::fromUtf8(operation)).isEmpty())
            << operation << "\n"
            << windowJournal.join(u'\n').toStdString();
    // The window's lines are already in `windowJournal`. They are cleared so that the checks below
    // see the command's lines alone.
    QDir(JobJournal::defaultDirectory()).removeRecursively();

    ASSERT_NO_FATAL_FAILURE(prepare(byCommand));
    const QString password = secretFile(m_carpeta.path(), QStringLiteral("clave"), "clave-ana");
    // The passwords go to the command in files, so they do not appear among its arguments.
    const QString ftpPassword = secretFile(m_carpeta.path(), QStringLiteral("clave-ftp"), m_endpoint.password.toUtf8());
    QDir().mkpath(paths::underHome(QStringLiteral("Trabajos")));
    // `--job nightly` is looked up by name, as nightly.ini in the Trabajos folder of the home.
    QFile job(paths::underHome(QStringLiteral("Trabajos/nightly.ini")));
    ASSERT_TRUE(job.open(QIODevice::WriteOnly));
    // The values repeat what was typed and clicked in the window. The last `arg` fills %3 and %4
    // in a single pass, after %1 and %2 are taken.
    job.write(QStringLiteral("[Trabajo]\npasos = download classify return backup\nuser = ANA\ncompany = 1\n"
                             "password-file = %1\nftp-port = %2\nftp-password-file = %3\nfrom = 2024-02-01\n"
                             "to = 2024-02-01\non-exists = replace\nbackup-to = %4/Copias\n")
                  .arg(password)
                  .arg(m_endpoint.port)
                  .arg(ftpPassword, byCommand)
                  .toUtf8());
    // Closing flushes the text to disk; the command is another process and reads the file from
    // there.
    job.close();

    // The preview of the whole job changes nothing and names every file the download brings.
    const QStringList before = filesBelow(byCommand);
    const TransferRun preview = runTransfer(
        {QStringLiteral("--job"), QStringLiteral("nightly"), QStringLiteral("--preview"), QStringLiteral("--json")});
    ASSERT_EQ(preview.exitCode, 0) << preview.both();
    EXPECT_EQ(filesBelow(byCommand), before);
    EXPECT_TRUE(journalLines({}).isEmpty());
    QStringList toDownload;
    // Element 0 is the download, the first step in `pasos`. A destination such as
    // Espejo/NOR01/A020124PED_1.txt under the root becomes NOR01/A020124PED_1.txt, the form
    // `filesBelow` gives.
    for (const QJsonValue &entry : preview.summary()
                                       .value(QStringLiteral("steps"))
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value(QStringLiteral("preview"))
                                       .toArray())
        toDownload.append(QDir(byCommand + QStringLiteral("/Espejo"))
                              .relativeFilePath(entry.toObject().value(QStringLiteral("destination")).toString()));
    // `filesBelow` returns a sorted list, and comparing lists depends on their order.
    toDownload.sort();

    // The same job file without --preview, so any difference from the preview's list lies in the
    // run and not in its settings.
    const TransferRun result = runTransfer({QStringLiteral("--job"), QStringLiteral("nightly")});

    ASSERT_EQ(result.exitCode, 0) << result.both();
    EXPECT_EQ(filesBelow(byCommand + QStringLiteral("/Espejo")), toDownload);
    EXPECT_EQ(filesWithoutDates(byCommand), windowFiles);
    EXPECT_EQ(journalLines({byCommand}), windowJournal);
    EXPECT_TRUE(result.out.contains(QStringLiteral("Proceso de Retorno finalizado!"))) << result.both();
    // The server is stopped before its folder is read directly from disk.
    m_ftp.stop();
    EXPECT_EQ(readFile(m_ftpTree.filePath(QStringLiteral("NOR01/Resultados/A020124NOR01.nap"))), "resultado norte");
}

// The return's preview lists what the return then sends, and sends nothing itself.
TEST_F(TransferAgainstWindowTest, ThePreviewOfAReturnTouchesNeitherTheServerNorTheRegions) {
    const QString root = m_carpeta.filePath(QStringLiteral("orden"));
    // No download or classification is run: the files that `prepare` puts in RESULTADOS are what
    // the return sends.
    ASSERT_NO_FATAL_FAILURE(prepare(root));
    const QString password = secretFile(m_carpeta.path(), QStringLiteral("clave"), "clave-ana");
    const QString ftpPassword = secretFile(m_carpeta.path(), QStringLiteral("clave-ftp"), m_endpoint.password.toUtf8());
    // Shared by both runs, so the preview and the real return differ in nothing but --preview and
    // --json.
    const QStringList arguments{QStringLiteral("return"),
                                QStringLiteral("--user"),
                                QStringLiteral("ANA"),
                                QStringLiteral("--company"),
                                QStringLiteral("1"),
                                QStringLiteral("--password-file"),
                                password,
                                QStringLiteral("--ftp-port"),
                                QString::number(m_endpoint.port),
                                QStringLiteral("--ftp-password-file"),
                                ftpPassword};

    const TransferRun preview =
        runTransfer(arguments + QStringList{QStringLiteral("--preview"), QStringLiteral("--json")});

    ASSERT_EQ(preview.exitCode, 0) << preview.both();
    // Both targets of the return are looked at before the real run fills them.
    EXPECT_TRUE(filesBelow(m_ftpTree.filePath(QStringLiteral("NOR01/Resultados"))).isEmpty());
    EXPECT_TRUE(filesBelow(root + QStringLiteral("/Regional")).isEmpty());
    QStringList listed;
    for (const QJsonValue &entry : preview.summary()
                                       .value(QStringLiteral("steps"))
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value(QStringLiteral("preview"))
                                       .toArray())
        listed.append(entry.toObject().value(QStringLiteral("destination")).toString());

    const TransferRun real = runTransfer(arguments);

    ASSERT_EQ(real.exitCode, 0) << real.both();
    // The preview gives absolute destinations, so the root is put back in front of the relative
    // names.
    QStringList regional;
    for (const QString &file : filesBelow(root + QStringLiteral("/Regional")))
        regional.append(root + QStringLiteral("/Regional/") + file);
    // Checked in one direction: each delivered regional file must have been announced, while the
    // preview may list other destinations too. std::as_const keeps the loop from detaching the
    // list.
    for (const QString &file : std::as_const(regional))
        EXPECT_TRUE(listed.contains(file)) << file.toStdString() << "\n" << listed.join(u'\n').toStdString();
    // An empty regional tree would pass the loop above without checking anything.
    EXPECT_FALSE(regional.isEmpty());
}

} // namespace
