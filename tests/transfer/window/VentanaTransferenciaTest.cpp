// The main window on the real application server: the configuration tab filled from NM_COTRA, the
// configuration file, the activity log and the "Conectar" command against the file-transfer service.

#include "VentanaTestSupport.h"

#include "../browse/ServiceFixture.h"
#include "controls/ZsCmCod.h"
#include "platform/DataProtection.h"
#include "platform/ftp/FtpSession.h"
#include "transfer/ConfiguracionTransferencia.h"
#include "transfer/DirectoryList.h"
#include "transfer/FileList.h"
#include "transfer/ListadoFTP.h"
#include "transfer/PropertyControls.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::test;

namespace {

using FormCreateTest = VentanaTest;

TEST_F(FormCreateTest, FillsTheConfigurationTabFromTheCompanysSettings) {
    // SSL_PROT is a text column whose leading digit counts: "2x" gives 2, which selects "SSL v3"
    // in the method list. The proxy values are set here so that those boxes have something to
    // show.
    sembrarNmCotra(QStringLiteral("PRO_SERV = 'proxy.local', PRO_PUER = 8080, SSL_PROT = '2x', SSL_SOPO = '1'"));
    TFrmVaZeduv &ventana = mostrar();
    ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();

    EXPECT_EQ(ventana.EdtServidor->text(), QStringLiteral("ftp.example.org"));
    EXPECT_EQ(ventana.EdtPuerto->text(), QStringLiteral("2121"));
    EXPECT_EQ(ventana.EdtTmpInac->text(), QStringLiteral("10"));
    EXPECT_EQ(ventana.EdtUsuario->text(), QStringLiteral("transfer"));
    EXPECT_EQ(ventana.EdtPassword->text(), QStringLiteral("clave-ftp"));
    EXPECT_EQ(ventana.EdtProxy->text(), QStringLiteral("proxy.local"));
    EXPECT_EQ(ventana.EdtPuertoProxy->text(), QStringLiteral("8080"));
    EXPECT_TRUE(ventana.ChkEncripta->isChecked());
    EXPECT_TRUE(ventana.ChkPassive->isChecked());
    EXPECT_EQ(ventana.CmbSSLMethod->currentText(), QStringLiteral("SSL v3"));
    EXPECT_EQ(ventana.CmbUseTLS->currentText(), QStringLiteral("Explicito"));
    // isHidden() reports the widget's own flag. isVisible() would also be false for a widget on a
    // tab page that is not in front, whatever the settings say.
    EXPECT_FALSE(ventana.GbOtrParam->isHidden());
    EXPECT_FALSE(ventana.ChkSobrescribe->isHidden());
    EXPECT_EQ(ventana.lStDirEspejo->directory(), m_carpeta.filePath(QStringLiteral("Espejo")));
    // Encryption on: both mirror file lists show the plain files.
    EXPECT_EQ(ventana.LstArchivosEspejo->mask(), QStringLiteral("*.txt"));
    EXPECT_EQ(ventana.LstFilFTPE->mask(), QStringLiteral("*.txt"));
    // A successful load leaves the configuration page in front; without a settings row the
    // transfer page is shown instead, as NoSettingsRowIsShownAndLeavesTheTransferTabInFront
    // checks.
    EXPECT_EQ(ventana.PgcOpciones->currentWidget(), ventana.TbsFTP);
    EXPECT_EQ(ventana.PgcFTP->currentWidget(), ventana.TbsConfiguracion);
    // A user other than "anonymous" goes on to the password.
    EXPECT_EQ(ventana.focusWidget(), ventana.EdtPassword);

    // Loading also fills the program-wide parameters, which are checked apart from the boxes: here
    // the SSL values are numbers, though the table holds text.
    const transfer::ParametrosTransferencia &parametros = transfer::parametrosTransferencia();
    EXPECT_EQ(parametros.RUT_CLAS, m_carpeta.filePath(QStringLiteral("Clasificacion")));
    EXPECT_EQ(parametros.SSL_PROT, 2);
    EXPECT_EQ(parametros.SSL_SOPO, 1);
}

TEST_F(FormCreateTest, WindowStartsWithTheControlsOfEveryTab) {
    sembrarNmCotra();
    TFrmVaZeduv &ventana = mostrar();
    EXPECT_EQ(ventana.PgcOpciones->count(), 5);
    EXPECT_EQ(ventana.PgcOpciones->tabText(2), QStringLiteral("Clasificación Archivos"));
    EXPECT_EQ(ventana.PgcFTP->tabText(0), QStringLiteral("Configuración"));
    // The buttons are looked up by object name, so renaming one breaks this test even if the
    // member pointer still compiles.
    for (const char *nombre : {"BtnCopiarRegional", "BtnClasificar", "BtnRetorna", "BtnBackUp", "BtnCopiar"})
        EXPECT_NE(ventana.findChild<QPushButton *>(QString::fromLatin1(nombre)), nullptr) << nombre;
    EXPECT_EQ(ventana.LstFilRC->property("Mask").toString(), QStringLiteral("*.err;*.log;*.nap"));
    EXPECT_FALSE(ventana.chkNomAdicional->isEnabled());
    EXPECT_TRUE(ventana.ChkRetoRewr->property("Checked").toBool());
    EXPECT_TRUE(ventana.ChkEliFilE->isChecked());
    EXPECT_EQ(ventana.SEdtIntentos->value(), 5);
    EXPECT_TRUE(ventana.chkUseSSL->isChecked());
    EXPECT_FALSE(ventana.cmbEmpresa->isEnabled());
    // A submenu's place in the menu bar is governed by its action, so the action's visibility is
    // what tells whether the user sees the entry.
    EXPECT_FALSE(ventana.ExportarDatos1->menuAction()->isVisible());
    EXPECT_TRUE(ventana.GuardarConfiguracin1->isEnabled());

    // Screenshots of the two FTP tabs.
    ventana.resize(900, 760);
    ventana.grab().save(buildDir() + QStringLiteral("/screenshot-window-configuracion.png"));
    // grab() draws only the page in front, so the second picture needs the page switched first.
    ventana.PgcFTP->setCurrentWidget(ventana.TbsTransferencia);
    ventana.grab().save(buildDir() + QStringLiteral("/screenshot-window-transferencia.png"));
}

TEST_F(FormCreateTest, NoSettingsRowIsShownAndLeavesTheTransferTabInFront) {
    // Nothing is seeded, and SetUp has emptied NM_COTRA, so the load finds no row for the company.
    TFrmVaZeduv &ventana = mostrar();
    // erroresNuevos() writes "[kind] message". The leading "] " therefore pins the text to the
    // start of a message without fixing the kind.
    EXPECT_TRUE(erroresNuevos().contains(
        QStringLiteral("] Error en CargarConfiNmCotra: No Existe parametrizacion en ZNmCotra. El administrador la "
                       "crea con: quenza-appserver set-transfer ")))
        << erroresNuevos().toStdString();
    EXPECT_EQ(ventana.PgcFTP->currentWidget(), ventana.TbsTransferencia);
    EXPECT_EQ(ventana.EdtUsuario->text(), transfer::parametrosTransferencia().FTP_USUA);
}

TEST_F(FormCreateTest, WithoutConfiguredFoldersTheListsShowNoneAndNoOperationWritesAnywhere) {
    // The columns become NULL, not paths to missing folders: the load must succeed and leave the
    // lists without a folder.
    sembrarNmCotra(QStringLiteral("RUT_ESPE = NULL, RUT_REGI = NULL, RUT_ESRE = NULL, RUT_CLAS = NULL"));
    TFrmVaZeduv &ventana = mostrar();
    ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    for (const transfer::DirectoryList *lista :
         {ventana.LstDirReg, ventana.LstDirCla, ventana.LstDirRC, ventana.LstDirBU1})
        EXPECT_EQ(lista->directory(), QString()) << lista->objectName().toStdString();
    // Qt takes an empty path for the current folder, so an operation that went ahead without a
    // chosen folder could write here. The listing is compared again after the five clicks.
    const QStringList antes = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Each button is paired with the caption of the group box around its folder list, since that
    // caption is what the refusal message quotes.
    const struct {
        QPushButton *boton;
        const char *carpeta;
    } casos[] = {{ventana.BtnCopiar, "Directorio Espejo FTP"},
                 {ventana.BtnCopiarRegional, "Directorio Regionales"},
                 {ventana.BtnClasificar, "Directorio Clasificación"},
                 {ventana.BtnRetorna, "Listado de Directorios y Archivos"},
                 {ventana.BtnBackUp, "Directorio Origen"}};
    for (const auto &caso : casos) {
        // Counting before each click shows that the button raises exactly one error, and that the
        // last error belongs to this button and not to the one before.
        const qsizetype vistos = shownErrors().size();
        caso.boton->click();
        ASSERT_EQ(shownErrors().size(), vistos + 1) << caso.boton->objectName().toStdString();
        EXPECT_EQ(shownErrors().constLast().message,
                  QStringLiteral("No se ha elegido la carpeta de «%1»").arg(QString::fromUtf8(caso.carpeta)));
    }
    EXPECT_EQ(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), antes)
        << "nothing was written into the working folder";
}

TEST_F(FormCreateTest, PortsAboveTheSignedSixteenBitRangeSurviveTheTable) {
    // Both values exceed 32767. Read back as signed 16-bit numbers, 40000 would appear as 40000 -
    // 65536 = -25536 and 65535 as -1.
    sembrarNmCotra(QStringLiteral("FTP_PUER = 40000, PRO_SERV = 'proxy.local', PRO_PUER = 65535"));
    TFrmVaZeduv &ventana = mostrar();
    ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    EXPECT_EQ(ventana.EdtPuerto->text(), QStringLiteral("40000"));
    EXPECT_EQ(ventana.EdtPuertoProxy->text(), QStringLiteral("65535"));
    EXPECT_EQ(transfer::parametrosTransferencia().FTP_PUER, QStringLiteral("40000"));
}

TEST_F(FormCreateTest, SettingsEdgeCases) {
    struct Caso {
        const char *nombre;
        const char *ajustes;
        const char *proxyAntes; // typed into the proxy box before the settings are loaded again
        const char *proxyEsperado;
        int sslEsperado;
        bool avanzados;
        const char *error; // part of the error shown, empty for none
    };
    // The rows share one window, so each starts from what the row before it left. The two failing
    // rows show how far a load gets: SSL text without a digit stops it before the advanced boxes
    // appear, while a missing mirror folder stops it only after they are shown.
    const Caso casos[] = {
        {"NULL text keeps the box", "PRO_SERV = 'NULL'", "a-mano", "a-mano", 0, true, ""},
        {"null column empties the box", "PRO_SERV = NULL", "a-mano", "", 0, true, ""},
        {"index beyond the list selects nothing", "SSL_PROT = '7'", "", "", -1, true, ""},
        {"no advanced parameters", "PAR_AVAN = 'N'", "", "", 0, false, ""},
        {"SSL text without a digit", "SSL_PROT = 'X'", "", "", 0, false, "Error en CargarConfiNmCotra: "},
        {"missing mirror folder", "RUT_ESPE = '/no/such/folder'", "", "", 0, true,
         "Error en CargarConfiNmCotra: Directory '/no/such/folder' does not exist"},
    };
    sembrarNmCotra();
    TFrmVaZeduv &ventana = mostrar();
    ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nombre);
        sembrarNmCotra(QString::fromUtf8(caso.ajustes));
        // Text typed beforehand tells a box that was left alone from one that was emptied:
        // "a-mano" survives the text 'NULL' but not a null column.
        ventana.EdtProxy->setText(QString::fromUtf8(caso.proxyAntes));
        // The parameters are global and outlive a load. The reset keeps the 7 of an earlier row
        // from passing for a value this load failed to read.
        transfer::parametrosTransferencia().SSL_PROT = 0;
        std::string error;
        // Calling the load directly lets its exception reach the test. When the window is first
        // set up, the same failure arrives as a shown error instead.
        try {
            ventana.CargarConfiNmCotra();
        } catch (const Error &e) {
            error = e.message().toStdString();
        }
        // The first character decides: an empty expectation means that the load must not throw,
        // otherwise the text need only occur somewhere in the message.
        if (*caso.error)
            EXPECT_NE(error.find(caso.error), std::string::npos) << error;
        else
            EXPECT_EQ(error, "");
        EXPECT_EQ(ventana.EdtProxy->text(), QString::fromUtf8(caso.proxyEsperado));
        // An index of -1 is the combo box's state without a selection, expected for the stored 7,
        // which lies beyond the end of the list.
        EXPECT_EQ(ventana.CmbSSLMethod->currentIndex(), caso.sslEsperado);
        EXPECT_EQ(!ventana.GbOtrParam->isHidden(), caso.avanzados);
        EXPECT_EQ(!ventana.BvOtrParam->isHidden(), caso.avanzados);
        EXPECT_EQ(!ventana.ChkElimina->isHidden(), caso.avanzados);
        // Without advanced parameters the password stays out of the window.
        EXPECT_EQ(ventana.EdtPassword->text(), caso.avanzados ? QStringLiteral("clave-ftp") : QString());
    }
}

TEST_F(FormCreateTest, EncryptionBoxSetsBothMirrorMasks) {
    sembrarNmCotra(QStringLiteral("ENC_RIPT = 'N'"));
    TFrmVaZeduv &ventana = mostrar();
    EXPECT_FALSE(ventana.ChkEncripta->isChecked());
    EXPECT_EQ(ventana.LstArchivosEspejo->mask(), QStringLiteral("*.txt")); // no change, no click
    // The window opens with the box already off, so setting it to false at once would change
    // nothing and the masks would stay at *.txt. Going on and then off produces the change that
    // the masks react to.
    ventana.ChkEncripta->setProperty("Checked", true);
    ventana.ChkEncripta->setProperty("Checked", false);
    EXPECT_EQ(ventana.LstArchivosEspejo->mask(), QStringLiteral("*.tea"));
    EXPECT_EQ(ventana.LstFilFTPE->mask(), QStringLiteral("*.tea"));
}

using GuardarConfiguracionTest = VentanaTest;

TEST_F(GuardarConfiguracionTest, WritesTheTwentyThreeLinesWithTheProtectedPassword) {
    // The stored 7 has no entry in the method list, so the box holds -1 and differs from the
    // loaded value. With the plain demo row, AsksOnlyWhenSomethingChanged gets no question; here
    // one is asked, and the file later shows "12:-1".
    sembrarNmCotra(QStringLiteral("SSL_PROT = '7'"));
    TFrmVaZeduv &ventana = mostrar();
    ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    // The boxes were just loaded, but the classification list was not: that is a change.
    ScriptedPrompts script;
    // Answering No does not cancel the command: the file is still written, as the checks below
    // require.
    script.answerMessageBox(PromptButton::No, QStringLiteral("Se han cambiado algunos Parámetros. Desea guardarlos?"));
    ScopedPrompts instalado(script);
    ventana.GuardarConfiguracin1->trigger();
    script.expectUsedUp();

    QFile archivo(transfer::rutaArchivoConfiguracion());
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly)) << archivo.fileName().toStdString();
    const QByteArray bytes = archivo.readAll();
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    // The last line break is cut off before splitting; otherwise the split would yield an empty
    // 24th line.
    const QStringList lineas = QString::fromUtf8(bytes.chopped(2)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lineas.size(), 23) << bytes.toStdString();
    const QString espejo = m_carpeta.filePath(QStringLiteral("Espejo"));
    // The title, the blank line and entries 00 to 14 make 2 + 15 = 17 lines. Entry 15 follows at
    // index 17 and entries 16 to 20 close the file, 17 + 1 + 5 = 23.
    const QStringList esperadas{
        QStringLiteral("Archivo de Configuración ZVaZeduv [Transferencia de Archivo]"),
        QString(),
        QStringLiteral("00:1"),
        QStringLiteral("01:ftp.example.org"),
        QStringLiteral("02:2121"),
        QStringLiteral("03:"),
        QStringLiteral("04:"),
        QStringLiteral("05:10"),
        QStringLiteral("06:") + espejo,
        QStringLiteral("07:") + ventana.LstDirReg->directory(),
        QStringLiteral("08:") + m_carpeta.filePath(QStringLiteral("EspejoRegional")),
        QStringLiteral("09:") + ventana.LstDirCla->directory(),
        QStringLiteral("10:transfer"),
        QStringLiteral("11:1"),
        QStringLiteral("12:-1"),
        QStringLiteral("13:0"),
        QStringLiteral("14:1"),
    };
    EXPECT_EQ(lineas.mid(0, 17), esperadas);
    ASSERT_TRUE(lineas.at(17).startsWith(QStringLiteral("15:")));
    EXPECT_FALSE(lineas.at(17).contains(QStringLiteral("clave-ftp")));
    // Skips the three characters of "15:", decodes the Base64 text and unprotects the bytes. The
    // check is that the password can be recovered, not what its protected form looks like.
    const QByteArray protegido = QByteArray::fromBase64(lineas.at(17).mid(3).toLatin1());
    EXPECT_EQ(DataProtection().unprotect(protegido), QByteArrayLiteral("clave-ftp"));
    EXPECT_EQ(lineas.mid(18),
              (QStringList{QStringLiteral("16:NULL"), QStringLiteral("17:NULL"), QStringLiteral("18:NULL"),
                           QStringLiteral("19:NULL"), QStringLiteral("20:NULL")}));
}

TEST_F(GuardarConfiguracionTest, AsksOnlyWhenSomethingChanged) {
    sembrarNmCotra();
    TFrmVaZeduv &ventana = mostrar();
    // The directory lists start at the configured folders, so nothing differs: no question, and
    // no working folder of the process slips into the settings.
    {
        // This script holds no answers, so shown() staying empty is the proof that no question was
        // put.
        ScriptedPrompts script;
        ScopedPrompts instalado(script);
        ventana.GuardarConfiguracion(false);
        EXPECT_TRUE(script.shown().isEmpty());
        // The parameters and the lists are checked separately, since saving could carry a wrong
        // folder from a list into the settings.
        EXPECT_EQ(transfer::parametrosTransferencia().RUT_REGI, m_carpeta.filePath(QStringLiteral("Regional")));
        EXPECT_EQ(transfer::parametrosTransferencia().RUT_CLAS, m_carpeta.filePath(QStringLiteral("Clasificacion")));
        EXPECT_EQ(ventana.LstDirReg->directory(), m_carpeta.filePath(QStringLiteral("Regional")));
        EXPECT_EQ(ventana.LstDirCla->directory(), m_carpeta.filePath(QStringLiteral("Clasificacion")));
        EXPECT_EQ(ventana.LstDirRC->directory(), m_carpeta.filePath(QStringLiteral("Clasificacion")));
        EXPECT_FALSE(QFile::exists(transfer::rutaArchivoConfiguracion()));
    }
    {
        ScriptedPrompts script;
        ScopedPrompts instalado(script);
        // A second call must be as quiet as the first: saving may not itself create a difference
        // that the next call would ask about.
        ventana.GuardarConfiguracion(false);
        EXPECT_TRUE(script.shown().isEmpty());
        EXPECT_FALSE(QFile::exists(transfer::rutaArchivoConfiguracion()));
        // The menu command writes the file even when nothing has changed, whereas
        // GuardarConfiguracion(false) has just left it unwritten.
        ventana.GuardarConfiguracin1->trigger();
        EXPECT_TRUE(script.shown().isEmpty());
        EXPECT_TRUE(QFile::exists(transfer::rutaArchivoConfiguracion()));
    }
    {
        ScriptedPrompts script;
        script.answerMessageBox(PromptButton::Yes, QStringLiteral("Desea guardarlos?"));
        ScopedPrompts instalado(script);
        // The menu command above has already written the file. Removing it makes its existence
        // below the result of answering Yes.
        QFile::remove(transfer::rutaArchivoConfiguracion());
        ventana.EdtServidor->setText(QStringLiteral("otro.example.org"));
        ventana.GuardarConfiguracion(false);
        script.expectUsedUp();
        EXPECT_TRUE(QFile::exists(transfer::rutaArchivoConfiguracion()));
        // Yes also takes the edited box over into the program-wide parameters, so the file and the
        // running program agree.
        EXPECT_EQ(transfer::parametrosTransferencia().FTP_DRIP, QStringLiteral("otro.example.org"));
    }
}

using ActividadTest = VentanaTest;

TEST_F(ActividadTest, LogLinesGoToTheMemoOfTheFrontPage) {
    sembrarNmCotra();
    TFrmVaZeduv &ventana = mostrar();
    // The FTP page is in front when the window opens, so this line belongs to TxtLog.
    ventana.AdicionarLog(QStringLiteral("en FTP"));
    ventana.PgcOpciones->setCurrentWidget(ventana.TbsRegionales);
    // The regional page has no log memo, so a line written while it is in front is dropped.
    // Comparing the whole memos below shows that "perdida" reached neither of them.
    ventana.AdicionarLog(QStringLiteral("perdida"));
    ventana.PgcOpciones->setCurrentWidget(ventana.TbsRetorno);
    ventana.AdicionarLog(QStringLiteral("en retorno"));
    EXPECT_EQ(mensajes(ventana.TxtLog->toPlainText()), QStringList{QStringLiteral("en FTP")});
    EXPECT_EQ(mensajes(ventana.TxtRegRet->toPlainText()), QStringList{QStringLiteral("en retorno")});
    // Checks the raw stamp separator, which mensajes() strips and the comparisons above therefore
    // cannot see.
    EXPECT_TRUE(ventana.TxtLog->toPlainText().contains(QStringLiteral(":\ten FTP")));

    // A job's lines come in batches: each its own stamped line, in order, on the same page.
    ventana.AdicionarLineasLog({QStringLiteral("uno"), QStringLiteral("dos")});
    ventana.PgcOpciones->setCurrentWidget(ventana.TbsRegionales);
    ventana.AdicionarLineasLog({QStringLiteral("perdida")});
    EXPECT_EQ(mensajes(ventana.TxtRegRet->toPlainText()),
              (QStringList{QStringLiteral("en retorno"), QStringLiteral("uno"), QStringLiteral("dos")}));
}

TEST_F(ActividadTest, LogMenuSavesAndEmptiesTheReturnMemo) {
    // For the user "anonymous" the focus stays on the user box instead of moving on to the
    // password.
    sembrarNmCotra(QStringLiteral("FTP_USUA = 'anonymous'"));
    TFrmVaZeduv &ventana = mostrar();
    EXPECT_EQ(ventana.focusWidget(), ventana.EdtUsuario);
    ventana.PgcOpciones->setCurrentWidget(ventana.TbsRetorno);
    ventana.AdicionarLog(QStringLiteral("primera"));
    ventana.AdicionarLog(QStringLiteral("segunda"));
    const QString ruta = m_carpeta.filePath(QStringLiteral("registro.log"));
    ScriptedPrompts script;
    // Stands in for the user choosing a file name in the save dialog. The dialog's suffix and
    // starting folder are read from the recorded prompt afterwards.
    script.answerSaveFile(ruta);
    ScopedPrompts instalado(script);
    ventana.GuardarRegistro1->trigger();
    script.expectUsedUp();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().at(0).file.defaultSuffix, QStringLiteral("log"));
    EXPECT_TRUE(script.shown().at(0).file.directory.endsWith(QStringLiteral("/NM/Wrk")));

    QFile archivo(ruta);
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    // The saved file separates its lines with CR LF, while mensajes() splits at a bare line feed.
    // The lines are therefore split and joined again, so that no carriage return is left in the
    // texts.
    const QStringList lineas = QString::fromUtf8(archivo.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(mensajes(lineas.join(u'\n')), (QStringList{QStringLiteral("primera"), QStringLiteral("segunda")}));
    ventana.BorrarRegistro1->trigger();
    EXPECT_TRUE(ventana.TxtRegRet->toPlainText().isEmpty());
    // Under this policy Qt asks the window for the menu instead of opening the text box's standard
    // one.
    EXPECT_EQ(ventana.TxtRegRet->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(ActividadTest, ConnectWithTheServiceStoppedWritesThreeLines) {
    sembrarNmCotra();
    // The address has to be in the table before the window is shown, and nothing answers there.
    // The attempt must end in the log, not in an error box.
    sembrarServicio(stoppedServiceUrl());
    TFrmVaZeduv &ventana = mostrar();
    ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    ventana.BtnConectar->click();
    const QStringList lineas = mensajes(ventana.TxtLog->toPlainText());
    ASSERT_EQ(lineas.size(), 3) << ventana.TxtLog->toPlainText().toStdString();
    EXPECT_EQ(lineas.at(0), QStringLiteral("BTNCONECTAR - Iniciando conexión"));
    EXPECT_EQ(lineas.at(1), QStringLiteral("BTNCONECTAR - Verificando Servicio de Transferencia de Archivos..."));
    EXPECT_TRUE(lineas.at(2).startsWith(
        QStringLiteral("BTNCONECTAR - Problemas verificando Servicio de Transferencia de Archivos...")));
    // The last line must be longer than its fixed beginning, which means that some reason follows.
    // Its wording is left open because it is not the window's own.
    EXPECT_GT(lineas.at(2).size(),
              QStringLiteral("BTNCONECTAR - Problemas verificando Servicio de Transferencia de Archivos...").size());
    // The service is checked first; when that fails, no direct FTP session may be open.
    EXPECT_FALSE(ventana.FTP->isConnected());
    // Disconnecting twice is harmless.
    ventana.BtnDesconectar->click();
    ventana.BtnDesconectar->click();
    EXPECT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
}

// Adds an FTP server and the folder tree it serves. The server runs only once a test calls
// start(), so InactivityExpiryDisconnectsAndWarns works without one.
class ConectarTest : public VentanaTest {
protected:
    FtpTestServer m_ftp;
    QTemporaryDir m_arbol;
};

TEST_F(ConectarTest, ConnectListsTheRootAndOpensTheDirectSession) {
    // Comes first, so that a machine without a suitable FTP server skips the test before anything
    // is started.
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, FtpTestServer::preferredKind(FtpServerMode::Plain));
    // One folder and one empty file give the listing an entry of each kind to find.
    ASSERT_TRUE(QDir().mkpath(m_arbol.filePath(QStringLiteral("NORTE"))));
    QFile archivo(m_arbol.filePath(QStringLiteral("LEEME.txt")));
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.close();
    const FtpServerEndpoint ftp = m_ftp.start(m_arbol.path(), FtpServerMode::Plain);
    ServiceProcess servicio;
    ASSERT_FALSE(servicio.url().isEmpty()) << servicio.startError().toStdString();

    sembrarNmCotra(QStringLiteral("FTP_DRIP = '%1', FTP_PUER = %2, FTP_USUA = '%3', SSL_SOPO = '0'")
                       .arg(ftp.host)
                       .arg(ftp.port)
                       .arg(ftp.user));
    // The service must be running before its address can be stored, and the address must be stored
    // before mostrar(), since the window takes it from the table.
    sembrarServicio(servicio.url());
    TFrmVaZeduv &ventana = mostrar();
    ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    EXPECT_EQ(ventana.FURLService, servicio.url());
    // NM_COTRA keeps the port as a 16-bit integer, which the fixture's free port may exceed: the
    // user types it, as the password.
    ventana.EdtPuerto->setText(QString::number(ftp.port));
    // The settings row still carries the demo password; the test server has its own.
    ventana.EdtPassword->setText(ftp.password);
    ventana.BtnConectar->click();
    const QString registro = ventana.TxtLog->toPlainText();
    // Moving to the transfer page is the visible sign that the connection succeeded. The log is
    // printed on failure because it names the step that stopped.
    EXPECT_EQ(ventana.PgcFTP->currentWidget(), ventana.TbsTransferencia) << registro.toStdString();
    QStringList nombres;
    // The names are read through the model, column 0, as the view shows them. Only the two known
    // entries are required, so others in the listing would not fail the test.
    const QAbstractItemModel *modelo = ventana.lStArchivosFTP->model();
    for (int fila = 0; fila < modelo->rowCount(); ++fila)
        nombres.append(modelo->index(fila, 0).data().toString());
    EXPECT_TRUE(nombres.contains(QStringLiteral("NORTE"))) << nombres.join(u',').toStdString();
    EXPECT_TRUE(nombres.contains(QStringLiteral("LEEME.txt"))) << nombres.join(u',').toStdString();
    EXPECT_EQ(ventana.LstArchivosFTP2->model()->rowCount(), modelo->rowCount());
    EXPECT_TRUE(ventana.FTP->isConnected()) << registro.toStdString();
    // The session's status texts reach the log and start the inactivity timer (TIE_INAC minutes).
    EXPECT_TRUE(ventana.TmpInactividad->isActive());
    // Qt counts intervals in milliseconds: 10 minutes are 10 * 60 * 1000 = 600000.
    EXPECT_EQ(ventana.TmpInactividad->interval(), 10 * 60 * 1000);

    ventana.BtnDesconectar->click();
    // The model pointer was taken before disconnecting, so the rows must vanish from that same
    // model.
    EXPECT_EQ(modelo->rowCount(), 0);
    EXPECT_FALSE(ventana.FTP->isConnected());
    EXPECT_FALSE(ventana.TmpInactividad->isActive());
}

TEST_F(ConectarTest, InactivityExpiryDisconnectsAndWarns) {
    sembrarNmCotra();
    TFrmVaZeduv &ventana = mostrar();
    ScriptedPrompts script;
    script.answerMessageBox(PromptButton::Ok, QStringLiteral("Se ha superado el Tiempo de Inactividad"));
    ScopedPrompts instalado(script);
    // With the transfer page in front, the return to the configuration page becomes observable.
    ventana.PgcFTP->setCurrentWidget(ventana.TbsTransferencia);
    // The status handler is called directly and starts the timer without a real session. The
    // expiry below is called the same way, so the test does not wait out the ten minutes.
    ventana.FTPStatus(QStringLiteral("Conectado"));
    EXPECT_TRUE(ventana.TmpInactividad->isActive());
    ventana.TmpInactividadTimer();
    script.expectUsedUp();
    // expectUsedUp() does not stop the test, so this fatal check guards the access to the first
    // prompt.
    ASSERT_FALSE(script.shown().isEmpty());
    EXPECT_EQ(script.shown().at(0).icon, PromptIcon::Warning);
    EXPECT_EQ(ventana.PgcFTP->currentWidget(), ventana.TbsConfiguracion);
    EXPECT_FALSE(ventana.TmpInactividad->isActive());
    // The expiry is announced in the message box alone; the log keeps just the status line.
    EXPECT_EQ(mensajes(ventana.TxtLog->toPlainText()), QStringList{QStringLiteral("Conectado")});
}

} // namespace
