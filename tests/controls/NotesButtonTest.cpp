/*
 * Checks the notes button against a small SQLite table: whether notes exist for a user, window,
 * field and value, what a click passes to the notes window, and which image the button shows. The
 * existence query decides the image, NOTASB when there are notes and NOTAS when there are none. It
 * is asked again after the notes window returns and, for a button bound to a field, when the
 * dataset scrolls. The notes window is replaced by a callback that captures the request.
 */
#include "QtPrinting.h"
#include "SqliteServer.h"

#include "controls/NotesExistence.h"
#include "controls/ZNotas.h"
#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

namespace {

using quenza::controls::NotesScope;
using quenza::dataset::FieldType;

class NotesButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.exec(QStringLiteral("CREATE TABLE GN_NOTAS (FOR_NOTA TEXT, RMT_NOTA INTEGER, CAM_NOTA TEXT, "
                                   "CON_CAMP TEXT, TIP_ALER TEXT, USU_NOTA TEXT, TEM_NOTA TEXT)"));
        // One user note on a window, one generic note on a field value and one generic note on
        // another window. The name in lower case and the mix of NULL and empty field names are
        // there for the comparisons in the existence query.
        server.exec(QStringLiteral("INSERT INTO GN_NOTAS VALUES "
                                   "('FrmVaZeduv', 1, NULL, NULL, 'U', 'ana', 'propia'), "
                                   "('FrmVaZeduv', 2, 'COD_EMPL', '20', 'G', 'LUIS', 'empleado'), "
                                   "('FrmOtra', 1, '', NULL, 'G', 'LUIS', 'general')"));
        notes.setServidor(&server);
        notes.Forma = QStringLiteral("FrmVaZeduv");
        notes.TituloForma = QStringLiteral("Transferencia");
    }
    // The callback is static and the tests' lambdas capture locals by reference, so it must not
    // outlive the test.
    void TearDown() override { TZNotas::setNotesWindow({}); }

    quenza::test::SqliteServer server;
    QWidget owner;
    // Declared after `owner` so that it is destroyed first and leaves its parent's child list. In
    // the other order the parent would try to delete an object that is not on the heap.
    TZNotas notes{&owner};
};

TEST_F(NotesButtonTest, ExistenceCountsOwnNotesAndGenericNotesOfTheSameWindowAndField) {
    struct Case {
        const char *user, *form, *field, *value;
        bool exist;
    };
    // A note counts if it belongs to the user or is generic, and if window, field and value match.
    // PEDRO with cod_empl and 20 finds LUIS's generic note; with 30 nothing matches. A field of
    // one blank is treated like no field.
    const Case cases[] = {
        {"ANA", "FRMVAZEDUV", "", "", true},   // own form-level note, names compared upper-cased
        {"LUIS", "FrmVaZeduv", "", "", false}, // ANA's user note is not LUIS's; the generic one is field level
        {"PEDRO", "FrmOtra", " ", "", true},   // a generic note of another user counts for everyone
        {"PEDRO", "FrmVaZeduv", "cod_empl", "20", true},
        {"PEDRO", "FrmVaZeduv", "COD_EMPL", "30", false},
        {"ANA", "FrmVaZeduv", "COD_EMPL", "20", true},
        {"ANA", "FrmNueva", "", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.form + " " + c.field + " " + c.value);
        const NotesScope scope{QString::fromLatin1(c.user), QString::fromLatin1(c.form), QString::fromLatin1(c.field),
                               QString::fromLatin1(c.value)};
        EXPECT_EQ(quenza::controls::notesExist(server, scope), c.exist);
    }
}

TEST_F(NotesButtonTest, ExistenNotasAsksForTheUserAndTheWindow) {
    notes.Usuario = QStringLiteral("ana");
    EXPECT_TRUE(notes.ExistenNotas());
    notes.Usuario = QStringLiteral("LUIS");
    // LUIS does have a note on this window, but it is tied to COD_EMPL, and the button has no
    // field set here.
    EXPECT_FALSE(notes.ExistenNotas());

    TZNotas unconnected;
    EXPECT_THROW(unconnected.ExistenNotas(), quenza::Error);
}

TEST_F(NotesButtonTest, ClickOpensTheWindowsNotesAndTheImageShowsANoteSavedMeanwhile) {
    notes.Usuario = QStringLiteral("LUIS");
    EXPECT_EQ(notes.GlyphName(), QStringLiteral("NOTAS"));
    bool ownerClicked = false;
    QObject::connect(&notes, &TZNotas::OnClick, [&] { ownerClicked = true; });
    TZNotasRequest seen;
    TZNotas::setNotesWindow([&](const TZNotasRequest &request) {
        // The owner's OnClick handler must have run before the notes window opens.
        EXPECT_TRUE(ownerClicked);
        seen = request;
        // Saves a note while the window is open, so the image can change to NOTASB only if the
        // button asks the server again afterwards.
        server.exec(QStringLiteral("INSERT INTO GN_NOTAS VALUES ('FrmVaZeduv', 3, NULL, NULL, 'U', 'LUIS', 'nueva')"));
    });

    // The notes window belongs to the host's window, not to the form the button sits on.
    QWidget host;
    quenza::Application::instance().setOwnerWindow(&host);
    notes.click();
    // `host` is a local widget, so the application must not keep pointing to it after the test.
    quenza::Application::instance().setOwnerWindow(nullptr);
    EXPECT_EQ(seen.owner, &host);
    EXPECT_EQ(seen.form, QStringLiteral("FrmVaZeduv"));
    EXPECT_EQ(seen.formTitle, QStringLiteral("Transferencia"));
    EXPECT_EQ(seen.user, QStringLiteral("LUIS"));
    EXPECT_TRUE(seen.field.isEmpty());
    EXPECT_EQ(notes.GlyphName(), QStringLiteral("NOTASB"));
}

class BoundNotesButtonTest : public NotesButtonTest {
protected:
    void SetUp() override {
        NotesButtonTest::SetUp();
        data.addField({QStringLiteral("COD_EMPL"), FieldType::Integer}).setDisplayLabel(QStringLiteral("Empleado"));
        data.createDataSet();
        // The last record has no code, which gives the tests a row where the bound field is null.
        // The cursor is then set back to 30, a value without notes.
        for (const QVariant &code : {QVariant(30), QVariant(20), QVariant::fromValue(nullptr)}) {
            data.append();
            data.fieldByName(QStringLiteral("COD_EMPL")).setValue(code);
            data.post();
        }
        data.first();
        notes.Usuario = QStringLiteral("PEDRO");
        notes.Campo = QStringLiteral("COD_EMPL");
    }

    quenza::dataset::ClientDataSet data;
};

// The base fixture connects the server and this one sets the field name, so the dataset is the
// only thing missing when Click reports its error.
TEST_F(BoundNotesButtonTest, ClickWithAFieldNeedsTheDataSet) {
    try {
        notes.Click();
        FAIL() << "no error";
    } catch (const quenza::Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("La propiedad DataSet no ha sido asiganda."));
    }
}

TEST_F(BoundNotesButtonTest, ClickHandsTheFieldItsLabelAndItsValueToTheNotesWindow) {
    notes.setDataSet(&data);
    // Moves from 30 to 20, the value the generic note is about; that is why the image ends as
    // NOTASB.
    data.next();
    TZNotasRequest seen;
    TZNotas::setNotesWindow([&](const TZNotasRequest &request) { seen = request; });
    notes.Click();
    EXPECT_EQ(seen.field, QStringLiteral("COD_EMPL"));
    EXPECT_EQ(seen.fieldTitle, QStringLiteral("Empleado"));
    EXPECT_EQ(seen.value, QStringLiteral("20"));
    EXPECT_EQ(notes.GlyphName(), QStringLiteral("NOTASB"));

    data.last();
    notes.Click();
    // A null field travels as an empty value. QString compares null and empty as equal, so either
    // would pass.
    EXPECT_EQ(seen.value, QString());
}

TEST_F(BoundNotesButtonTest, ScrollingRefreshesTheImageForTheValueAndKeepsThePreviousHandler) {
    int previousCalls = 0;
    // Assigned before setDataSet so that the button finds a handler in place, which it has to go
    // on calling next to its own. Three moves must therefore give exactly three calls.
    data.afterScroll = [&](quenza::dataset::ClientDataSet &) { ++previousCalls; };
    notes.setDataSet(&data);

    data.next(); // 20: a generic note
    EXPECT_EQ(previousCalls, 1);
    EXPECT_EQ(notes.GlyphName(), QStringLiteral("NOTASB"));
    data.first(); // 30: none
    EXPECT_EQ(notes.GlyphName(), QStringLiteral("NOTAS"));
    data.last(); // no value: the image stays
    EXPECT_EQ(notes.GlyphName(), QStringLiteral("NOTAS"));
    EXPECT_EQ(previousCalls, 3);
}

} // namespace
