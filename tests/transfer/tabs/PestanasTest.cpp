// The operations of the regional, classification, return and backup tabs run from the real main
// window, signed on to the application server, as a user clicks them.

#include "../browse/ServiceFixture.h"
#include "../window/VentanaTestSupport.h"
#include "platform/FormatSettings.h"
#include "platform/Job.h"
#include "platform/ftp/FtpSession.h"
#include "transfer/DirectoryList.h"
#include "transfer/FileList.h"
#include "transfer/NavegacionFTP.h"
#include "transfer/OperacionesPestanas.h"
#include "transfer/PropertyControls.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::test;

namespace {

// WriteOnly empties a file that already exists. Parent folders are made first, because opening a
// QFile does not create them. The content reaches the disk when archivo is destroyed on return, so
// the next step of the test can read it. A failed ASSERT leaves only this helper: the failure is
// recorded, but the calling test runs on.
void escribir(const QString &ruta, const QByteArray &contenido = QByteArrayLiteral("x")) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ruta).absolutePath()));
    QFile archivo(ruta);
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write(contenido);
}

// Paths are relative to raiz and sorted, because QDirIterator promises no order and the tests
// compare whole lists. Folders are walked but not listed, so an empty folder leaves no trace in
// the result.
QStringList archivosBajo(const QString &raiz) {
    QStringList archivos;
    QDirIterator recorrido(raiz, QDir::Files, QDirIterator::Subdirectories);
    while (recorrido.hasNext())
        archivos.append(QDir(raiz).relativeFilePath(recorrido.next()));
    archivos.sort();
    return archivos;
}

class PestanasTest : public VentanaTest {
protected:
    // The window signed on, "Conectar" done against vsftpd over m_arbolFtp through the running
    // service: the root is listed and the direct FTP session is open.
    void conectar() {
        // The server comes first because its host and user go into the row seeded below.
        const FtpServerEndpoint ftp = m_ftp.start(m_arbolFtp.path(), FtpServerMode::Plain);
        m_servicio = std::make_unique<ServiceProcess>();
        ASSERT_FALSE(m_servicio->url().isEmpty()) << m_servicio->startError().toStdString();
        // The row and the service address are in place before mostrar() brings up the window; only
        // the port and the password are typed afterwards.
        sembrarNmCotra(QStringLiteral("FTP_DRIP = '%1', FTP_USUA = '%2', SSL_SOPO = '0'").arg(ftp.host, ftp.user));
        sembrarServicio(m_servicio->url());
        TFrmVaZeduv &ventana = mostrar();
        EXPECT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
        // NM_COTRA keeps the port as a 16-bit integer, which a free port may exceed: typed, as the
        // password.
        ventana.EdtPuerto->setText(QString::number(ftp.port));
        ventana.EdtPassword->setText(ftp.password);
        // The connection is checked right after this call without waiting, so the click handler
        // has to finish connecting before click() returns.
        ventana.BtnConectar->click();
        ASSERT_TRUE(ventana.FTP->isConnected()) << ventana.TxtLog->toPlainText().toStdString();
    }

    FtpTestServer m_ftp;
    QTemporaryDir m_arbolFtp;
    // Created by conectar() alone, so a test that works on local folders starts no service.
    std::unique_ptr<ServiceProcess> m_servicio;
};

// Runs Clasificar on local folders alone, with no server. The click returns once the job is over,
// so the tree, the memo and the boxes are checked directly after it.
TEST_F(PestanasTest, ClasificarFilesTheMirrorsFilesIntoTheClassificationTree) {
    sembrarNmCotra();
    TFrmVaZeduv &ventana = mostrar();
    ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    const QString espejo = m_carpeta.filePath(QStringLiteral("Espejo"));
    const QString clasificacion = m_carpeta.filePath(QStringLiteral("Clasificacion"));
    escribir(espejo + QStringLiteral("/ENERO/A020124PED_1.txt"), "plan");
    escribir(espejo + QStringLiteral("/ENERO/J020124MEDIC_0001.txt"), "medico");

    ventana.LstDirFTPE->setDirectory(espejo);
    ventana.LstDirCla->setDirectory(clasificacion);
    // Both ends are the same day, and the range includes them. The first two digit pairs of a file
    // name stand in the opposite order to this box: 020124 matches 01/02/2024.
    ventana.TxtFecha1->setText(QStringLiteral("01/02/2024"));
    ventana.TxtFecha2->setText(QStringLiteral("01/02/2024"));
    ventana.ChkCFTP->setChecked(true);
    ventana.BtnClasificar->click();

    ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    // The name alone decides the place: PED or MEDIC gives the first folder, the leading A or J
    // the second, and the source folder ENERO is dropped. Comparing the whole list also proves
    // that nothing else was written.
    EXPECT_EQ(archivosBajo(clasificacion),
              (QStringList{QStringLiteral("PLAN EDUCACIONAL/ACTIVOS/A020124PED_1.txt"),
                           QStringLiteral("SERVICIOS MÉDICOS/JUBILADOS/J020124MEDIC_0001.txt")}));
    const QStringList memo = ventana.TxtLogCla->toPlainText().split(QLatin1Char('\n'));
    // The job's closing line with its totals ends the memo.
    ASSERT_GE(memo.size(), 2);
    // The minimum size asserted above keeps this index from going below zero. The job's own
    // closing line follows it, with 4 bytes of "plan" and 6 of "medico" making the 10 it reports.
    EXPECT_EQ(memo.at(memo.size() - 2), QStringLiteral("Proceso de Clasificación de Regionales Terminado"));
    EXPECT_TRUE(
        memo.constLast().startsWith(QStringLiteral("Clasificar terminado: 2 archivos, 10 bytes, 0 con errores")))
        << memo.constLast().toStdString();
    EXPECT_EQ(ventana.TxtFecha1->text(), QStringLiteral("01/02/2024")) << "the range is written back";
    EXPECT_EQ(ventana.LstDirCla->directory(), clasificacion) << "the list shows the configured tree again";

    // One click switches the masks of two lists. Using click() rather than setChecked() also emits
    // clicked, as a user's click would.
    ventana.ChkClaEncr->click();
    EXPECT_EQ(ventana.LstFilFTPE->mask(), QStringLiteral("*.tea"));
    EXPECT_EQ(ventana.LstFilRE->mask(), QStringLiteral("*.tea"));
}

TEST_F(PestanasTest, RetornarSendsTheResultFilesToTheFtpServerAndTheRegions) {
    // The FTP server keeps a results folder in each of its directories.
    ASSERT_TRUE(QDir().mkpath(m_arbolFtp.filePath(QStringLiteral("XXXX/Resultados"))));
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, FtpTestServer::preferredKind(FtpServerMode::Plain));
    // An ASSERT that fails inside conectar() returns only from conectar(). This wrapper ends the
    // test as well, before the next line dereferences a window that may not have been shown.
    ASSERT_NO_FATAL_FAILURE(conectar());
    TFrmVaZeduv &ventana = *m_ventana;

    const QString resultados = m_carpeta.filePath(QStringLiteral("Clasificacion/RESULTADOS"));
    // The XXXX in the name leads to the server folder XXXX/Resultados and to the regional folder
    // XXXX. The content is 3 bytes long, which the byte total below relies on.
    escribir(resultados + QStringLiteral("/A120524XXXX.nap"), "nap");
    const QString regional = m_carpeta.filePath(QStringLiteral("Regional"));
    for (const char *carpeta : {"MEDIC", "PED"})
        ASSERT_TRUE(QDir().mkpath(regional + QLatin1Char('/') + QString::fromLatin1(carpeta)));
    ventana.LstDirReg->setDirectory(regional);
    EXPECT_EQ(ventana.LstDirR2->directory(), regional) << "the return's regional root follows the regional list";
    ventana.LstDirRC->setDirectory(resultados);

    // The answer is scripted and installed before the click, because the box comes up while
    // click() is still running. guion is declared before instalado, so it outlives it.
    ScriptedPrompts guion;
    guion.answerMessageBox(PromptButton::Ok, QStringLiteral("Proceso Terminado"));
    ScopedPrompts instalado(guion);
    ventana.PgcOpciones->setCurrentWidget(ventana.TbsRetorno);
    ventana.BtnRetorna->click();

    guion.expectUsedUp();
    EXPECT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    const QStringList registro = mensajes(ventana.TxtRegRet->toPlainText());
    EXPECT_TRUE(registro.contains(QStringLiteral("TIPO_DIRECTORIO: Directorio de resultados!")))
        << registro.join(QLatin1Char('\n')).toStdString();
    // Guards the index of the line before the last. One upload and four regional copies make 5
    // files, and 5 times 3 bytes are the 15 of the closing line.
    ASSERT_GE(registro.size(), 2);
    EXPECT_EQ(registro.at(registro.size() - 2), QStringLiteral("Proceso de Retorno finalizado!"));
    // The upload and the four region copies of the one result file, every byte counted.
    EXPECT_TRUE(
        registro.constLast().startsWith(QStringLiteral("Retornar terminado: 5 archivos, 15 bytes, 0 con errores")))
        << registro.join(QLatin1Char('\n')).toStdString();
    // With the server stopped, nothing can still be writing to the FTP tree while it is read.
    m_ftp.stop();
    const std::string detalle = registro.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(archivosBajo(m_arbolFtp.path()).contains(QStringLiteral("XXXX/Resultados/A120524XXXX.nap")))
        << archivosBajo(m_arbolFtp.path()).join(QLatin1Char(',')).toStdString() << "\n"
        << detalle;
    EXPECT_TRUE(archivosBajo(regional).contains(QStringLiteral("REGIONAL NORTE/XXXX/A120524XXXX.nap")))
        << archivosBajo(regional).join(QLatin1Char(',')).toStdString();

    ventana.TxtRegRet->setFocus();
    // sendEvent() delivers the key at once to the given widget, so the event can live on the stack
    // and the memo can be checked on the next line.
    QKeyEvent suprimir(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(ventana.TxtRegRet, &suprimir);
    EXPECT_TRUE(ventana.TxtRegRet->toPlainText().isEmpty()) << "the Delete key empties the memo";
}

TEST_F(PestanasTest, DoubleClickWalksTheFtpTreeAndCopiarMirrorsTheListedDirectories) {
    // The tree has to be complete before conectar(), which lists the root. Each file holds its own
    // path as content.
    for (const char *archivo : {"NORTE/ENERO/A1.txt", "NORTE/B2.txt", "SUR/C3.txt"}) {
        escribir(m_arbolFtp.filePath(QString::fromLatin1(archivo)), QByteArray(archivo));
    }
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, FtpTestServer::preferredKind(FtpServerMode::Plain));
    ASSERT_NO_FATAL_FAILURE(conectar());
    TFrmVaZeduv &ventana = *m_ventana;
    const QAbstractItemModel *modelo = ventana.lStArchivosFTP->model();
    // Looks the name up in the live model at each call, so the same lambda serves before and after
    // the double click. It returns -1 when no row has that name.
    const auto fila = [modelo](const QString &nombre) {
        for (int i = 0; i < modelo->rowCount(); ++i)
            if (modelo->index(i, 0).data().toString() == nombre)
                return i;
        return -1;
    };
    ASSERT_GE(fila(QStringLiteral("NORTE")), 0);
    // Emitting the signal spares the test from finding the row's position on screen. The new
    // listing is expected as soon as the emit returns.
    Q_EMIT ventana.lStArchivosFTP->doubleClicked(modelo->index(fila(QStringLiteral("NORTE")), 0));
    EXPECT_GE(fila(QStringLiteral("ENERO")), 0) << "the listing of /NORTE is shown";
    EXPECT_GE(fila(QStringLiteral("B2.txt")), 0);

    const QString espejo = m_carpeta.filePath(QStringLiteral("Espejo"));
    EXPECT_EQ(ventana.TxtRutaEspejo->text(), espejo) << "the path box follows the mirror list";
    ventana.BtnCopiar->click();
    EXPECT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    // The copy brings the directories of the last listing: those inside /NORTE.
    EXPECT_EQ(archivosBajo(espejo), QStringList{QStringLiteral("NORTE/ENERO/A1.txt")})
        << ventana.TxtLog->toPlainText().toStdString();
}

// Copiar lists every folder before the first download: the strip shows the whole work from the
// first byte on.
TEST_F(PestanasTest, CopiarShowsTheTotalsOfEveryListedDirectoryFromTheFirstByte) {
    // Three files of 1024 bytes make 3072, shown as 3,0 kB, so a kB here is 1024 bytes.
    escribir(m_arbolFtp.filePath(QStringLiteral("NORTE/B2.txt")), QByteArray(1024, 'b'));
    escribir(m_arbolFtp.filePath(QStringLiteral("SUR/C3.txt")), QByteArray(1024, 'c'));
    escribir(m_arbolFtp.filePath(QStringLiteral("SUR/D4.txt")), QByteArray(1024, 'd'));
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, FtpTestServer::preferredKind(FtpServerMode::Plain));
    ASSERT_NO_FATAL_FAILURE(conectar());
    TFrmVaZeduv &ventana = *m_ventana;
    ASSERT_EQ(ventana.Navegacion->ListaDirectoriosFTP(),
              (QStringList{QStringLiteral("/NORTE"), QStringLiteral("/SUR")}));
    std::chrono::steady_clock::time_point ahora{};
    // Every reading moves the clock one report interval on, so no report is held back for coming
    // too soon after the last, however fast the local copy runs.
    ventana.Operaciones->usarReloj([&] { return ahora += Job::reportInterval; });
    auto *cantidades = ventana.findChild<QLabel *>(QStringLiteral("LblCantidades"));
    ASSERT_NE(cantidades, nullptr);
    QStringList vistas;
    // The label is read while the bar changes, which pairs each text with a moment of the job.
    // Value 0 is passed over, since the bar also has it at rest.
    QObject::connect(ventana.ProgressBar1, &QProgressBar::valueChanged, cantidades, [&](int valor) {
        if (valor > 0)
            vistas.append(cantidades->text());
    });

    ventana.BtnCopiar->click();

    EXPECT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    // Without this check the loop below would pass with no text seen at all.
    ASSERT_FALSE(vistas.isEmpty());
    // Holds for the first text too. If folders were listed one by one, it would speak of the
    // single file and 1,0 kB of /NORTE.
    for (const QString &texto : std::as_const(vistas))
        EXPECT_TRUE(texto.contains(QStringLiteral(" de 3 archivos, ")) && texto.endsWith(QStringLiteral(" de 3,0 kB")))
            << vistas.join(u'|').toStdString();
    EXPECT_EQ(
        archivosBajo(m_carpeta.filePath(QStringLiteral("Espejo"))),
        (QStringList{QStringLiteral("NORTE/B2.txt"), QStringLiteral("SUR/C3.txt"), QStringLiteral("SUR/D4.txt")}));
}

} // namespace
