// The notes' data and rules against the real application server.

#include "SignedOnServer.h"

#include "controls/NotesData.h"
#include "data/USClientDataSet.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace {

using quenza::controls::NotesData;

const QString Form = QStringLiteral("FrmVaZeduv");

// Signs ANA on before each test and leaves the reader connection to the tests that need one.
// Members are destroyed in reverse order, so the prompts are uninstalled before the script they
// refer to goes, and both connections go before the server.
class NotesDataTest : public ::testing::Test {
protected:
    void SetUp() override { connection = server.signOn(QStringLiteral("ANA"), QStringLiteral("clave-ana")); }

    // A saved form-level note of the user with the subject.
    static void addNote(NotesData &notes, const QString &subject, const char *kind = "U") {
        // The caller must have opened the notes first, because the post relies on the user and
        // form given there. Kind "U" keeps the note to its author, "G" shows it to other users
        // too.
        notes.QryGnNotas().append();
        notes.QryGnNotas().fieldByName(QStringLiteral("TEM_NOTA")).setValue(subject);
        notes.QryGnNotas().fieldByName(QStringLiteral("TIP_ALER")).setValue(QString::fromLatin1(kind));
        notes.QryGnNotas().post();
    }

    // Lists through a fresh NotesData on the reader connection, so the result comes from the
    // server and not from rows another data set still holds. The test must sign the reader on
    // first. An empty field and value select the notes of the form itself.
    QStringList subjects(const QString &user, const QString &field = {}, const QString &value = {}) {
        NotesData notes;
        notes.setServer(reader.get());
        notes.openNotes({user, Form, field, value});
        QStringList list;
        for (notes.QryGnNotas().first(); !notes.QryGnNotas().eof(); notes.QryGnNotas().next())
            list.append(notes.QryGnNotas().fieldByName(QStringLiteral("TEM_NOTA")).asString().trimmed());
        return list;
    }

    quenza::test::NotesServer server;
    std::unique_ptr<SDCOMConnection> connection;
    // Null until a test signs it on.
    std::unique_ptr<SDCOMConnection> reader;
    quenza::test::ScriptedPrompts prompts;
    quenza::ScopedPrompts installed{prompts};
};

TEST_F(NotesDataTest, NewNotesAreNumberedPerFormAndFilledForTheirAuthor) {
    NotesData notes;
    notes.setServer(connection.get());
    // The lower-case user is deliberate: the note's user fields are expected to hold ANA.
    notes.openNotes({QStringLiteral("ana"), Form, {}, {}});
    addNote(notes, QStringLiteral("primera"));
    EXPECT_EQ(notes.currentNote(), 1);
    EXPECT_TRUE(notes.modified());
    addNote(notes, QStringLiteral("segunda"));
    EXPECT_EQ(notes.currentNote(), 2);
    SClientDataSet &nota = notes.QryGnNotas();
    EXPECT_EQ(nota.fieldByName(QStringLiteral("USU_NOTA")).asString().trimmed(), QStringLiteral("ANA"));
    EXPECT_EQ(nota.fieldByName(QStringLiteral("USU_ALTE")).asString().trimmed(), QStringLiteral("ANA"));
    EXPECT_EQ(nota.fieldByName(QStringLiteral("ALE_NOTA")).asString(), QStringLiteral("N"));
    EXPECT_EQ(nota.fieldByName(QStringLiteral("MOS_NOTA")).asString(), QStringLiteral("S"));
    EXPECT_EQ(nota.fieldByName(QStringLiteral("ACT_ESTA")).asString(), QStringLiteral("A"));
    EXPECT_TRUE(nota.fieldByName(QStringLiteral("CAM_NOTA")).asString().trimmed().isEmpty());

    // Deleting the highest note gives its number again; another form starts at 1.
    ASSERT_TRUE(nota.locate({QStringLiteral("RMT_NOTA")}, {2}));
    // The answer is queued before the call because deleteNote asks its question while it runs.
    // With note 2 gone the highest number left is 1, so the next note gets 2 again.
    prompts.answerMessageBox(quenza::PromptButton::Yes);
    ASSERT_TRUE(notes.deleteNote(QStringLiteral("Notas")));
    addNote(notes, QStringLiteral("tercera"));
    EXPECT_EQ(notes.currentNote(), 2);
    NotesData other;
    other.setServer(connection.get());
    other.openNotes({QStringLiteral("ANA"), QStringLiteral("FrmOtra"), {}, {}});
    addNote(other, QStringLiteral("otra ventana"));
    EXPECT_EQ(other.currentNote(), 1);

    // Editing stamps the change.
    nota.edit();
    nota.fieldByName(QStringLiteral("DES_NOT1")).setValue(QStringLiteral("cambio"));
    nota.post();
    // The same field held A while the note was new; posting an edit turns it into M.
    EXPECT_EQ(nota.fieldByName(QStringLiteral("ACT_ESTA")).asString(), QStringLiteral("M"));
}

TEST_F(NotesDataTest, OwnNotesAndGenericNotesOfOthersAreListed) {
    {
        // The block ends ANA's data sets before anything is read back, so the lists below depend
        // on what was saved.
        NotesData notes;
        notes.setServer(connection.get());
        notes.openNotes({QStringLiteral("ANA"), Form, {}, {}});
        addNote(notes, QStringLiteral("de ana"));
        addNote(notes, QStringLiteral("de ana para todos"), "G");
        NotesData employee;
        employee.setServer(connection.get());
        // This note belongs to the value 1010 of COD_EMPL, so it must stay out of the form-level
        // lists and appear only when that field and value are asked for.
        employee.openNotes({QStringLiteral("ANA"), Form, QStringLiteral("COD_EMPL"), QStringLiteral("1010")});
        addNote(employee, QStringLiteral("del empleado"), "G");
    }
    reader = server.signOn(QStringLiteral("LUIS"), QStringLiteral("clave-luis"));
    // The reader is signed on as LUIS, yet ANA's private note is listed: the list follows the user
    // passed to openNotes, not the signed-on one.
    EXPECT_EQ(subjects(QStringLiteral("ANA")),
              (QStringList{QStringLiteral("de ana"), QStringLiteral("de ana para todos")}));
    EXPECT_EQ(subjects(QStringLiteral("LUIS")), QStringList{QStringLiteral("de ana para todos")});
    // User and field name are given in lower case here and must still match.
    EXPECT_EQ(subjects(QStringLiteral("luis"), QStringLiteral("cod_empl"), QStringLiteral("1010")),
              QStringList{QStringLiteral("del empleado")});
    EXPECT_TRUE(subjects(QStringLiteral("LUIS"), QStringLiteral("COD_EMPL"), QStringLiteral("2020")).isEmpty());
}

TEST_F(NotesDataTest, NotesWithoutSubjectOrWithIncompleteAlertAreRefused) {
    NotesData notes;
    notes.setServer(connection.get());
    notes.openNotes({QStringLiteral("ANA"), Form, {}, {}});
    SClientDataSet &nota = notes.QryGnNotas();
    nota.append();
    // The inner handler checks the message and rethrows, so that EXPECT_THROW still sees the
    // exception.
    EXPECT_THROW(
        {
            try {
                nota.post();
            } catch (const quenza::Error &error) {
                EXPECT_EQ(error.message(), QStringLiteral("No Existe Tema/Objeto de NOTA/ALERTA!!!"));
                throw;
            }
        },
        quenza::Error);
    // The refused post left the record in insert state, so the same note can be completed field by
    // field.
    nota.fieldByName(QStringLiteral("TEM_NOTA")).setValue(QStringLiteral("con alerta"));
    notes.setAlerta(true);
    // Switching the alert on fills in priority 1, which leaves the date as the only thing missing
    // at the next post.
    EXPECT_EQ(nota.fieldByName(QStringLiteral("PRI_ALER")).asString(), QStringLiteral("1"));
    // Tries to post and returns the refusal's message, or an empty string when the note was saved.
    const auto refusal = [&] {
        try {
            nota.post();
        } catch (const quenza::Error &error) {
            return error.message();
        }
        return QString();
    };
    EXPECT_EQ(refusal(), QStringLiteral("No Existe Fecha de Control Para Cumplimiento de Alerta!!"));
    nota.fieldByName(QStringLiteral("FEC_ALER")).setValue(QDateTime(QDate(2027, 1, 15), QTime(8, 0)));
    // With the date set, clearing the default priority isolates the second alert rule.
    nota.fieldByName(QStringLiteral("PRI_ALER")).clear();
    EXPECT_EQ(refusal(), QStringLiteral("No Existe Prioridad de Alerta!!"));
    EXPECT_EQ(nota.state(), quenza::dataset::DataSetState::Insert);

    // Unchecking the alert clears date and priority; the note then saves.
    notes.setAlerta(false);
    EXPECT_TRUE(nota.fieldByName(QStringLiteral("FEC_ALER")).isNull());
    EXPECT_TRUE(nota.fieldByName(QStringLiteral("PRI_ALER")).isNull());
    // A plain new note has S here; one whose alert was switched on and off again ends with N.
    EXPECT_EQ(nota.fieldByName(QStringLiteral("MOS_NOTA")).asString(), QStringLiteral("N"));
    EXPECT_EQ(refusal(), QString());
    EXPECT_EQ(nota.state(), quenza::dataset::DataSetState::Browse);
}

TEST_F(NotesDataTest, NotesWithMailDetailsOrFilesAreDeletedOnlyAsAsked) {
    NotesData notes;
    notes.setServer(connection.get());
    notes.openNotes({QStringLiteral("ANA"), Form, {}, {}});
    addNote(notes, QStringLiteral("con detalles"));

    SClientDataSet &detalles = notes.QryGnConot();
    ASSERT_TRUE(notes.mailDetailsEditable());
    detalles.append();
    // A failed lookup leaves the detail record open, so the next lookup can still fill it.
    EXPECT_FALSE(notes.lookUpEmployee(2020)); // no active contract
    ASSERT_TRUE(notes.lookUpEmployee(1010));
    detalles.post();
    ASSERT_EQ(detalles.recordCount(), 1);
    EXPECT_EQ(detalles.fieldByName(QStringLiteral("DtfNmbEmpleado")).asString(), QStringLiteral("Gómez Marta"));
    // The detail takes its note number from the current note, without the test setting it.
    EXPECT_EQ(detalles.fieldByName(QStringLiteral("RMT_NOTA")).asInteger(), 1);

    SClientDataSet &archivos = notes.QryGnNfile();
    archivos.append();
    // Only the path is stored at this point; the test never creates the file.
    archivos.fieldByName(QStringLiteral("RUT_FILE")).setValue(QStringLiteral("/tmp/informe.pdf"));
    archivos.post();

    EXPECT_THROW(notes.checkNoteDeletable(), quenza::Error);
    // Mail details block the delete outright, before any question is asked: the first prompt
    // recorded below carries the caption of a later call.
    EXPECT_THROW(notes.deleteNote(QStringLiteral("Notas")), quenza::Error); // mail details first
    detalles.deleteRecord();
    // Files alone still fail this check, whereas deleteNote turns them into a second question.
    try {
        notes.checkNoteDeletable();
        ADD_FAILURE() << "a note with files was deletable";
    } catch (const quenza::Error &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Existen archivos asociados a la nota que deben ser eliminados antes de continuar."));
    }

    // Yes to the delete, No to losing the files: nothing goes.
    prompts.answerMessageBox(quenza::PromptButton::Yes);
    // Answers are used in the order they are queued: first the delete itself, then the loss of the
    // files.
    prompts.answerMessageBox(quenza::PromptButton::No);
    EXPECT_FALSE(notes.deleteNote(QStringLiteral("Notas de prueba")));
    EXPECT_EQ(notes.QryGnNotas().recordCount(), 1);
    EXPECT_EQ(archivos.recordCount(), 1);
    prompts.answerMessageBox(quenza::PromptButton::Yes);
    prompts.answerMessageBox(quenza::PromptButton::Yes);
    EXPECT_TRUE(notes.deleteNote(QStringLiteral("Notas de prueba")));
    EXPECT_TRUE(notes.QryGnNotas().isEmpty());
    const auto shown = prompts.shown();
    // Stops here if too few prompts were recorded, since the lines below index into the list.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.at(0).text, QStringLiteral("Desea Eliminar el Registro?"));
    EXPECT_EQ(shown.at(0).caption, QStringLiteral("Notas de prueba"));

    // Nothing of the note is left on the server.
    reader = server.signOn(QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    // A new sign-on and an empty NotesData make sure that the rows are gone from the server and
    // not just from the local data sets.
    NotesData again;
    again.setServer(reader.get());
    again.openNote(QStringLiteral("ANA"), Form, 1);
    EXPECT_TRUE(again.QryGnNotas().isEmpty());
    EXPECT_TRUE(again.QryGnNfile().isEmpty());
}

} // namespace
