// The notes window offscreen against the seeded application server; e-mail through a loopback
// SMTP server.

#include "SignedOnServer.h"

#include "controls/DataAwareEdits.h"
#include "controls/NotesData.h"
#include "controls/UNotas.h"
#include "controls/UZNavegador.h"
#include "controls/ZNotas.h"
#include "controls/Zdbcmcod.h"
#include "data/USClientDataSet.h"
#include "platform/ProfileFile.h"
#include "platform/QuenzaPaths.h"
#include "platform/mail/SmtpTestServer.h"
#include "support/ScriptedPrompts.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTcpServer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using quenza::PromptButton;
using quenza::test::ScriptedPrompts;

const QString Form = QStringLiteral("FrmVaZeduv");

// Drives the real window through its buttons and edits, then checks the data sets behind it, the
// errors shown and the scripted prompts. The window is declared after the connection and the
// prompts, so it is destroyed while both still exist.
class NotesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection = server.signOn(QStringLiteral("ANA"), QStringLiteral("clave-ana"));
        // The list of shown errors outlives a single test, so its length at the start marks where
        // this test's own errors begin.
        errorsBefore = quenza::test::shownErrors().size();
    }

    // Opens the form-level notes of ANA. The fixture owns the window, and a second call destroys
    // the first one, so a returned reference is good only until then.
    TFrmNotas &openWindow() {
        window = std::make_unique<TFrmNotas>();
        window->AbrirNotas(connection.get(), QStringLiteral("ANA"), Form, QStringLiteral("Transferencias"), {}, {}, {});
        window->show();
        return *window;
    }

    // Returns everything shown since SetUp, not since the last call, so counts add up over a test.
    QStringList newErrors() const {
        QStringList texts;
        for (const quenza::test::ShownError &error : quenza::test::shownErrors().mid(errorsBefore))
            texts.append(error.message);
        return texts;
    }

    // A new note typed into the window and saved with the post button.
    void typeNote(TFrmNotas &notes, const QString &subject) {
        // In this button row 4 starts a new note, 5 deletes, 7 posts and 8 cancels.
        notes.SB.at(4)->click();
        QTest::keyClicks(notes.EdtTema, subject);
        // The first text line ends up in the field DES_NOT1.
        QTest::keyClicks(notes.EdtNota.at(0), QStringLiteral("revisar archivos"));
        notes.SB.at(7)->click();
    }

    quenza::test::NotesServer server;
    std::unique_ptr<SDCOMConnection> connection;
    ScriptedPrompts prompts;
    quenza::ScopedPrompts installed{prompts};
    std::unique_ptr<TFrmNotas> window;
    qsizetype errorsBefore = 0;
};

TEST_F(NotesWindowTest, NoteTypedIntoThePagesIsSavedAndListedInTheGrid) {
    TFrmNotas &notes = openWindow();
    EXPECT_EQ(notes.windowTitle(), QStringLiteral("Transferencias"));
    EXPECT_EQ(notes.size(), QSize(375, 466));
    EXPECT_EQ(notes.PnlUsuario->text(), QStringLiteral("ANA"));
    EXPECT_EQ(notes.PnlVistas->currentWidget(), notes.PgcNotas);
    EXPECT_EQ(notes.PgcNotas->currentIndex(), 0);
    EXPECT_FALSE(notes.modificado());
    EXPECT_TRUE(notes.CmbUsuAlte->Codigos().contains(QStringLiteral("LUIS")));

    typeNote(notes, QStringLiteral("Cierre de mes"));
    // Posting through the button shows a refusal as an error instead of throwing to the test, so
    // success has to be read from the error list.
    EXPECT_TRUE(newErrors().isEmpty()) << newErrors().join(QLatin1Char('\n')).toStdString();
    SClientDataSet &list = notes.datos().QryGnNotas();
    ASSERT_EQ(list.recordCount(), 1);
    EXPECT_EQ(list.fieldByName(QStringLiteral("RMT_NOTA")).asInteger(), 1);
    EXPECT_EQ(list.fieldByName(QStringLiteral("DES_NOT1")).asString().trimmed(), QStringLiteral("revisar archivos"));
    EXPECT_TRUE(notes.modificado());

    // The button switches between the pages and the grid; the second click below returns to the
    // pages for the next entry.
    notes.SBVista->click();
    EXPECT_EQ(notes.PnlVistas->currentWidget(), notes.DbgNotas);
    ASSERT_EQ(notes.DbgNotas->model()->rowCount(), 1);
    EXPECT_EQ(notes.DbgNotas->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Tema Nota"));
    EXPECT_EQ(notes.DbgNotas->model()->index(0, 0).data().toString().trimmed(), QStringLiteral("Cierre de mes"));
    notes.SBVista->click();

    // The note without a subject is refused and stays in edit state.
    notes.SB.at(4)->click();
    notes.SB.at(7)->click();
    EXPECT_EQ(newErrors(), QStringList{QStringLiteral("No Existe Tema/Objeto de NOTA/ALERTA!!!")});
    EXPECT_EQ(list.state(), quenza::dataset::DataSetState::Insert);
    // Cancelling drops the unfinished record, so the count is back to the one saved note.
    notes.SB.at(8)->click();
    EXPECT_EQ(list.recordCount(), 1);

    // Keeps a picture of the window in the build directory; the result of saving it is not
    // checked.
    notes.grab().save(quenza::test::buildDir() + QStringLiteral("/screenshot-notes-window.png"));
}

TEST_F(NotesWindowTest, AlertSwitchEnablesItsControlsAndUncheckingClearsThem) {
    TFrmNotas &notes = openWindow();
    typeNote(notes, QStringLiteral("Con alerta"));
    EXPECT_FALSE(notes.CmbPrioridad->isEnabled());

    notes.ChkAlertas->click();
    EXPECT_TRUE(notes.CmbPrioridad->isEnabled());
    EXPECT_TRUE(notes.ChkCorreo->isEnabled());
    // The priority is preset when the alert is switched on, so the post below fails for the
    // missing date alone.
    EXPECT_EQ(notes.CmbPrioridad->currentText(), QStringLiteral("Media"));
    notes.SB.at(7)->click();
    EXPECT_EQ(newErrors(), QStringList{QStringLiteral("No Existe Fecha de Control Para Cumplimiento de Alerta!!")});

    notes.ChkAlertas->click();
    EXPECT_FALSE(notes.CmbPrioridad->isEnabled());
    // Index -1 means that no priority is selected, matching the null field checked at the end.
    EXPECT_EQ(notes.CmbPrioridad->currentIndex(), -1);
    notes.SB.at(7)->click();
    // Still the one error from the earlier refusal, so the second post went through.
    EXPECT_EQ(newErrors().size(), 1);
    SClientDataSet &list = notes.datos().QryGnNotas();
    EXPECT_EQ(list.state(), quenza::dataset::DataSetState::Browse);
    EXPECT_TRUE(list.fieldByName(QStringLiteral("PRI_ALER")).isNull());
}

TEST_F(NotesWindowTest, SavedNoteWithMailIsSentWithItsAttachment) {
    // Removed with its contents when the test ends, so the attachment exists for the whole test.
    QTemporaryDir folder;
    const QString attachment = folder.filePath(QStringLiteral("planilla.csv"));
    {
        QFile file(attachment);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1010;Gómez\n");
    }
    quenza::test::SmtpTestServer smtp(QStringLiteral("ana@example.test"), QStringLiteral("buzon-ana"));
    // The folder has to exist before the settings file can be written into it.
    QDir().mkpath(quenza::paths::underHome(QStringLiteral("Version")));
    quenza::ProfileFile settings(quenza::paths::underHome(QStringLiteral("Version/Textos.ini")));
    settings.writeString(QStringLiteral("CORREO"), QStringLiteral("SERVIDOR"), QStringLiteral("127.0.0.1"));
    // The port is known only once the test server is running, so the settings are written after it
    // starts and before the window opens.
    settings.writeInteger(QStringLiteral("CORREO"), QStringLiteral("PORT"), smtp.port());

    TFrmNotas &notes = openWindow();
    typeNote(notes, QStringLiteral("Planilla"));
    notes.PgcNotas->setCurrentIndex(2);
    // Queued before the browse button is clicked, because that click opens the file dialog and
    // waits for its answer. In the file buttons, 0 starts an entry and 3 posts it.
    prompts.answerOpenFile(attachment, QStringLiteral("Archivo a Adicionar"));
    notes.SBArchivo.at(0)->click();
    notes.BtnBuscarArchivo->click();
    QTest::keyClicks(notes.EdtDesArchivo, QStringLiteral("planilla de enero"));
    notes.SBArchivo.at(3)->click();
    ASSERT_EQ(notes.datos().QryGnNfile().recordCount(), 1) << newErrors().join(QLatin1Char('\n')).toStdString();

    SClientDataSet &list = notes.datos().QryGnNotas();
    // The note was already posted, so it must go back into edit state before its fields can be
    // set.
    list.edit();
    // This user becomes the recipient: LUIS is expected to resolve to his mail address below.
    list.fieldByName(QStringLiteral("USU_ALTE")).setValue(QStringLiteral("LUIS"));
    notes.ChkAlertas->click();
    list.fieldByName(QStringLiteral("FEC_ALER")).setValue(QDateTime(QDate(2027, 1, 31), QTime(9, 0)));
    notes.ChkCorreo->click();
    // With the alert and mail boxes checked, posting the note also sends it.
    notes.SB.at(7)->click();
    EXPECT_TRUE(newErrors().isEmpty()) << newErrors().join(QLatin1Char('\n')).toStdString();

    const auto received = smtp.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().from, QStringLiteral("ana@example.test"));
    EXPECT_EQ(received.first().recipients, QStringList{QStringLiteral("luis@example.test")});
    EXPECT_EQ(received.first().password, QStringLiteral("buzon-ana"));
    const QByteArray &data = received.first().data;
    EXPECT_TRUE(data.contains("Subject: Planilla"));
    EXPECT_TRUE(data.contains("Prioridad: Media"));
    EXPECT_TRUE(data.contains("Archivo: planilla.csv"));
    EXPECT_TRUE(data.contains("filename=\"planilla.csv\""));
    // The content is 12 bytes in UTF-8, as the accented letter takes two, which makes 16 base64
    // characters. That fits on one line of the message, so it can be searched for as a single
    // piece.
    EXPECT_TRUE(data.contains(QStringLiteral("1010;Gómez\n").toUtf8().toBase64()));

    // A note with a file is not deleted by the delete button.
    notes.SB.at(5)->click();
    // value(0) yields an empty string when no error was shown, so the check fails cleanly instead
    // of reading past the end.
    EXPECT_EQ(newErrors().value(0),
              QStringLiteral("Existen archivos asociados a la nota que deben ser eliminados antes de continuar."));
    EXPECT_EQ(list.recordCount(), 1);
}

TEST_F(NotesWindowTest, UnreachableMailServerAndMissingFileAreReported) {
    quint16 closedPort = 0;
    {
        // Listening on port 0 makes the system pick a free port. The probe closes at the end of
        // the block, which leaves a port number with nobody listening on it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    QDir().mkpath(quenza::paths::underHome(QStringLiteral("Version")));
    quenza::ProfileFile settings(quenza::paths::underHome(QStringLiteral("Version/Textos.ini")));
    settings.writeString(QStringLiteral("CORREO"), QStringLiteral("SERVIDOR"), QStringLiteral("127.0.0.1"));
    settings.writeInteger(QStringLiteral("CORREO"), QStringLiteral("PORT"), closedPort);

    TFrmNotas &notes = openWindow();
    typeNote(notes, QStringLiteral("Sin servidor"));
    // Sends the current note at once, without an alert or the mail box being checked.
    notes.BtnEnviarCorreo->click();
    ASSERT_EQ(newErrors().size(), 1);
    // Only the start is compared, as the text after the carriage return is not fixed by this test.
    EXPECT_TRUE(newErrors().first().startsWith(QStringLiteral("Imposible conectar con el servidor \"127.0.0.1\"\r")))
        << newErrors().first().toStdString();
    // The mail password must not show up in the message.
    EXPECT_FALSE(newErrors().first().contains(QStringLiteral("buzon-ana")));

    notes.SBArchivo.at(0)->click();
    QTest::keyClicks(notes.EdtRutaArchivo, QStringLiteral("/no/existe/informe.pdf"));
    // A path that does not exist can be saved; the problem is reported only when the file is
    // opened.
    notes.SBArchivo.at(3)->click();
    prompts.answerMessageBox(PromptButton::Ok, QStringLiteral("Error al Abrir el Archivo: "));
    notes.BtnAbrir->click();
    // Makes sure that the queued answer was really used, so the message box did appear.
    prompts.expectUsedUp();
    EXPECT_EQ(prompts.shown().last().caption, QStringLiteral("Notas Quenza HCM"));
}

TEST_F(NotesWindowTest, SingleNoteWindowShowsThatNoteWithDeleteEditPostAndCancel) {
    {
        // Saves notes 1 and 2 and closes the notes, so the single window has to load number 2 from
        // the server.
        TFrmNotas &notes = openWindow();
        typeNote(notes, QStringLiteral("primera"));
        typeNote(notes, QStringLiteral("segunda"));
        notes.CerrarNotas();
    }
    TFrmNotas single;
    single.AbrirNotaUnica(connection.get(), QStringLiteral("ANA"), Form, 2);
    single.show();
    SClientDataSet &list = single.datos().QryGnNotas();
    ASSERT_EQ(list.recordCount(), 1);
    EXPECT_EQ(list.fieldByName(QStringLiteral("TEM_NOTA")).asString().trimmed(), QStringLiteral("segunda"));
    EXPECT_EQ(single.DBNvgNotas->VisibleButtons(),
              TZNavegador::Delete | TZNavegador::Edit | TZNavegador::Post | TZNavegador::Cancel);
    // The button for a new note is hidden, in line with the navigator, which offers no insert.
    EXPECT_FALSE(single.SB.at(4)->isVisible());

    // Another user sees someone else's user note by number only when it is generic.
    auto luis = server.signOn(QStringLiteral("LUIS"), QStringLiteral("clave-luis"));
    TFrmNotas other;
    // Note 2 was typed without marking it generic, so LUIS gets an empty data set and not an
    // error.
    other.AbrirNotaUnica(luis.get(), QStringLiteral("LUIS"), Form, 2);
    EXPECT_TRUE(other.datos().QryGnNotas().isEmpty());
}

TEST_F(NotesWindowTest, NotesButtonOpensTheWindowAndShowsThatNotesExist) {
    TZNotas button;
    button.setServidor(connection.get());
    button.Usuario = QStringLiteral("ANA");
    button.Forma = Form;
    button.TituloForma = QStringLiteral("Transferencias");
    EXPECT_EQ(button.GlyphName(), QStringLiteral("NOTAS"));
    QString caption;
    // Click blocks while the notes window is modal, so the work inside it is scheduled beforehand
    // and runs from that window's own event loop. Rejecting the window at the end is what lets
    // Click return.
    QTimer::singleShot(0, [&] {
        auto *notes = qobject_cast<TFrmNotas *>(QApplication::activeModalWidget());
        // Without this check a missing window would be a null pointer in the lines below.
        if (!notes) {
            ADD_FAILURE() << "the notes window is not the modal window";
            return;
        }
        caption = notes->windowTitle();
        typeNote(*notes, QStringLiteral("desde el boton"));
        notes->reject();
    });
    button.Click();
    EXPECT_EQ(caption, QStringLiteral("Transferencias"));
    // The glyph changes from NOTAS to NOTASB once the form has a note, which the button has to
    // find out after the window closes.
    EXPECT_EQ(button.GlyphName(), QStringLiteral("NOTASB"));
}

} // namespace
