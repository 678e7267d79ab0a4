/*
 * Drives the query-by-example dialog through its widgets and checks what it hands back: the
 * criteria text, the fields, the extra filters and the saved sets on disk. A test adjusts the
 * shared request, starts the dialog with it, edits the grid and presses a button, then reads the
 * results. Message boxes are answered by a script, so the answers have to be queued before the
 * click that raises them. Starting the dialog changes the application's format settings, which the
 * fixture therefore saves and restores around each test.
 */
#include "controls/QtPrinting.h"

#include "controls/UGNDLG.h"

#include "controls/ZsCmCod.h"
#include "platform/FormatSettings.h"
#include "platform/ProfileFile.h"
#include "support/ScriptedPrompts.h"
#include "platform/QuenzaPaths.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

using quenza::PromptButton;
using quenza::controls::QbeExtraFilters;
using quenza::controls::QbeField;
using quenza::test::ScriptedPrompts;

class QbeDialogTest : public ::testing::Test {
protected:
    // Iniciar writes the request's date format into the process-wide settings and stops them
    // following the system. Without this copy and its restoring, a test would pass its format on
    // to the next one.
    void SetUp() override {
        m_savedFormats = quenza::formatSettings();
        m_savedFollow = quenza::formatSettingsFollowSystem();
    }
    void TearDown() override {
        quenza::formatSettings() = m_savedFormats;
        quenza::setFormatSettingsFollowSystem(m_savedFollow);
    }

    // Call this after changing fields, filters or request, because Iniciar fills the grid from
    // them.
    void start(const QString &ownerClass = QStringLiteral("TFrmPrueba")) {
        dialog.Iniciar(request, ownerClass);
        dialog.show();
    }
    void type(int row, const QString &text) { dialog.StringGrid1->item(row, TZQBE::ColExpresion)->setText(text); }
    QString criterion(int row) const { return dialog.StringGrid1->item(row, TZQBE::ColExpresion)->text(); }
    // Both halves matter: a refused or declined acceptance leaves the dialog visible, and a hidden
    // dialog alone could also have been cancelled.
    bool accepted() const { return dialog.result() == QDialog::Accepted && !dialog.isVisible(); }

    QList<QbeField> fields{{QStringLiteral("NOM_EMPL"), QStringLiteral("Nombre"), QLatin1Char('S'), {}},
                           {QStringLiteral("FEC_INGR"), QStringLiteral("Fecha de ingreso"), QLatin1Char('D'), {}},
                           {QStringLiteral("COD_EMPL"), QStringLiteral("Empleado"), QLatin1Char('I'), {}}};
    QbeExtraFilters filters;
    // The request refers to fields and filters and holds no copies: tests change fields after this
    // point and read results back from both. The two must therefore be declared before it and
    // outlive it.
    TZQbeRequest request{false,  false,   QStringLiteral("yyyy-mm-dd"), false, false, 1,
                         fields, filters, QStringLiteral("BI_EMPLE"),   false};
    // Members are built in this order and destroyed in reverse, so the scripted prompts are
    // installed for the whole life of the dialog.
    ScriptedPrompts script;
    quenza::ScopedPrompts installed{script};
    TZQBE dialog;

private:
    quenza::FormatSettings m_savedFormats;
    bool m_savedFollow = true;
};

TEST_F(QbeDialogTest, StartFillsTheGridAndMakesTheDateFormatTheApplications) {
    fields[0].criterion = QStringLiteral("ANA%");
    start();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("QUENZA QBE - Query by Example Ver 18.0.1.1"));
    ASSERT_EQ(dialog.StringGrid1->rowCount(), 3);
    EXPECT_EQ(dialog.StringGrid1->item(1, TZQBE::ColDescripcion)->text(), QStringLiteral("Fecha de ingreso"));
    EXPECT_EQ(criterion(0), QStringLiteral("ANA%"));
    // A date row without a criterion starts with the format as placeholder, not empty.
    EXPECT_EQ(criterion(1), QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(dialog.StringGrid1->item(1, TZQBE::ColTipo)->text(), QStringLiteral("D"));
    EXPECT_EQ(dialog.StringGrid1->item(2, TZQBE::ColCampo)->text(), QStringLiteral("COD_EMPL"));
    EXPECT_FALSE(dialog.StringGrid1->item(0, TZQBE::ColDescripcion)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(dialog.StringGrid1->item(0, TZQBE::ColExpresion)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(quenza::formatSettings().shortDateFormat, QStringLiteral("yyyy-mm-dd"));
    EXPECT_FALSE(quenza::formatSettingsFollowSystem());
    // Without PermiteFiltro there are no extra filters to offer.
    EXPECT_FALSE(dialog.PageControl1->isTabVisible(dialog.PageControl1->indexOf(dialog.TbsConsultas)));
}

TEST_F(QbeDialogTest, AcceptingBuildsTheCriteriaAndKeepsThemInTheFields) {
    start();
    type(0, QStringLiteral("JUAN%"));
    type(1, QStringLiteral("2024-12-31"));
    // The ordering button works on the current row, so the row has to be selected first. Row 2 has
    // no criterion and still supplies the order by column.
    dialog.StringGrid1->setCurrentCell(2, TZQBE::ColExpresion);
    dialog.RdBtnDesc->setChecked(true);
    dialog.BtnOrdenar->click();
    dialog.BtnAceptar->click();
    ASSERT_TRUE(accepted());
    // The columns are prefixed because the request names a single table and the fields include
    // COD_EMPL.
    EXPECT_EQ(dialog.criteriaText(),
              QStringLiteral(" where  (BI_EMPLE.NOM_EMPL like 'JUAN%') and "
                             "(BI_EMPLE.FEC_INGR = '2024-12-31') order by BI_EMPLE.COD_EMPL DESC"));
    EXPECT_EQ(fields[0].criterion, QStringLiteral("JUAN%"));
    EXPECT_EQ(fields[1].criterion, QStringLiteral("2024-12-31"));
    EXPECT_TRUE(script.shown().isEmpty());
}

TEST_F(QbeDialogTest, EnterInTheGridAccepts) {
    start();
    type(0, QStringLiteral("JUAN%"));
    dialog.StringGrid1->setFocus();
    // The event is sent straight to the grid and handled before sendEvent returns, so the result
    // can be checked on the next line.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.StringGrid1, &enter);
    EXPECT_TRUE(accepted());
}

TEST_F(QbeDialogTest, AcceptingWithoutCriteriaIsRefusedOrAsked) {
    // Restricted: the placeholder alone counts as no criterion; the dialog stays.
    request.restingir = true;
    script.answerMessageBox(PromptButton::Ok, QStringLiteral("Query Restringido a Filtrar Siempre"));
    start();
    dialog.BtnAceptar->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().at(0).caption, QString());
    EXPECT_EQ(script.shown().at(0).icon, quenza::PromptIcon::Warning);

    // Unrestricted (PregTodo off still asks): No keeps the dialog, Yes runs without criteria.
    TZQBE unrestricted;
    request.restingir = false;
    // The answers are used in the order queued: the first click gets No, the second Yes.
    script.answerMessageBox(PromptButton::No, QStringLiteral("Consulta Todos los Registros ?"));
    script.answerMessageBox(PromptButton::Yes, QStringLiteral("Consulta Todos los Registros ?"));
    unrestricted.Iniciar(request, QStringLiteral("TFrmPrueba"));
    unrestricted.show();
    unrestricted.BtnAceptar->click();
    EXPECT_TRUE(unrestricted.isVisible());
    unrestricted.BtnAceptar->click();
    EXPECT_EQ(unrestricted.result(), QDialog::Accepted);
    EXPECT_EQ(unrestricted.criteriaText(), QString());
    script.expectUsedUp();
}

TEST_F(QbeDialogTest, ExtraFiltersComeBackWithTheTickedLettersAndUsedGrids) {
    request.permiteFiltro = true;
    start();
    EXPECT_TRUE(dialog.PageControl1->isTabVisible(dialog.PageControl1->indexOf(dialog.TbsConsultas)));
    EXPECT_FALSE(dialog.StrGrdContratos->isEnabled());
    // Pensionados is ticked before Activos, yet the letters come back as AP, so their order does
    // not depend on the order of ticking.
    dialog.ChkPensionados->setChecked(true);
    dialog.ChkActivos->setChecked(true);
    dialog.ChkContratos->setChecked(true); // ticked but left empty: not used
    dialog.ChkBiodata->setChecked(true);
    EXPECT_TRUE(dialog.StrGrdBiodata->isEnabled());
    dialog.StrGrdBiodata->item(1, 1)->setText(QStringLiteral("gar%"));
    // A ticked filter box means the run is filtered: no question although the grid is empty.
    dialog.BtnAceptar2->click();
    ASSERT_TRUE(accepted());
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_EQ(filters.indicatorLetters, QStringLiteral("AP"));
    EXPECT_FALSE(filters.contracts);
    EXPECT_TRUE(filters.employees);
    // The texts of both filter grids share one array, contracts first. Row 1 of the personal data
    // grid is therefore found at ContractCount + 1.
    EXPECT_EQ(filters.texts[QbeExtraFilters::ContractCount + 1], QStringLiteral("gar%"));
    // The extra filters travel in the filters object alone; with an empty main grid the criteria
    // text stays empty.
    EXPECT_EQ(dialog.criteriaText(), QString());

    // The next run shows them again; unticking a grid's box clears it.
    TZQBE again;
    // Iniciar alone restores the ticks and texts from filters, so this dialog need not be shown.
    again.Iniciar(request, QStringLiteral("TFrmPrueba"));
    EXPECT_TRUE(again.ChkActivos->isChecked());
    EXPECT_FALSE(again.ChkInactivos->isChecked());
    EXPECT_EQ(again.StrGrdBiodata->item(1, 1)->text(), QStringLiteral("gar%"));
    again.ChkBiodata->setChecked(false);
    EXPECT_EQ(again.StrGrdBiodata->item(1, 1)->text(), QString());
    EXPECT_FALSE(again.StrGrdBiodata->isEnabled());
}

TEST_F(QbeDialogTest, ABaseQueryOnContractsOffersOnlyThePersonalDataFilters) {
    request.permiteFiltro = true;
    // The contract filters are withdrawn when the base query already joins contracts, and the
    // personal data grid is given a wider layout.
    request.contractJoin = true;
    start();
    EXPECT_FALSE(dialog.PgCtrlFiltros->isTabVisible(dialog.PgCtrlFiltros->indexOf(dialog.TbsContratos)));
    EXPECT_TRUE(dialog.PgCtrlFiltros->isTabVisible(dialog.PgCtrlFiltros->indexOf(dialog.TbsBiodata)));
    EXPECT_FALSE(dialog.GrpIndicadores->isVisible());
    EXPECT_EQ(dialog.StrGrdBiodata->width(), 558);
    EXPECT_EQ(dialog.StrGrdBiodata->columnWidth(1), 400);
}

TEST_F(QbeDialogTest, OperatorsSearchDoubleClickAndClearEditTheSelectedRow) {
    start();
    // The name NOM_EMPL in row 0 contains the text too, yet row 2 is selected: the search goes by
    // the description, here Empleado, and ignores case.
    dialog.Edit1->setText(QStringLiteral("empl"));
    EXPECT_EQ(dialog.StringGrid1->currentRow(), 2);
    dialog.CmbOperadores->setCurrentIndex(3);
    dialog.CmbOperadoresChange();
    EXPECT_EQ(criterion(2), QStringLiteral(">= "));
    // Each step appends to what the row holds. The operator ends with a blank and " or " starts
    // with one, hence the two blanks in the expected text.
    dialog.AgregarOperador(QStringLiteral(" or "));
    EXPECT_EQ(criterion(2), QStringLiteral(">=  or "));
    dialog.StringGrid1DblClick(2, TZQBE::ColExpresion);
    EXPECT_EQ(criterion(2), QStringLiteral(">=  or COD_EMPL"));

    // Changing the format must also rewrite the placeholder in the date row, or the old one would
    // no longer be recognised as untouched.
    dialog.setFormatoFechaQBE(QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(criterion(1), QStringLiteral("dd/mm/yyyy"));
    type(0, QStringLiteral("X%"));
    // Clearing puts a date row back to its placeholder, while the other rows become empty.
    dialog.BtnLimpiarClick();
    EXPECT_EQ(criterion(0), QString());
    EXPECT_EQ(criterion(1), QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(criterion(2), QString());
}

TEST_F(QbeDialogTest, SavedSetsAreWrittenReloadedRenamedAndDeleted) {
    const QString owner = QStringLiteral("TFrmConsultas");
    start(owner);
    type(0, QStringLiteral("JUAN%"));
    dialog.StringGrid1->setCurrentCell(2, TZQBE::ColExpresion);
    dialog.BtnOrdenar->click();
    // Each click saves the same grid under the next free number, giving SQL001 and SQL002.
    dialog.BtnNueva->click();
    dialog.BtnNueva->click();
    ASSERT_EQ(dialog.LstVwConsulta->count(), 2);
    EXPECT_EQ(dialog.LstVwConsulta->item(1)->text(), QStringLiteral("SQL002"));

    const QString folder = quenza::paths::quenzaHome() + QStringLiteral("/Consultas/") + owner;
    const quenza::ProfileFile first(folder + QStringLiteral("/SQL001.zqb"));
    // Rows with text are stored, including the date row with its untouched placeholder; the empty
    // COD_EMPL row is left out and appears just in the ordering.
    EXPECT_EQ(first.readSectionValues(QStringLiteral("SQL")),
              (QList<std::pair<QString, QString>>{{QStringLiteral("NOM_EMPL"), QStringLiteral("JUAN%")},
                                                  {QStringLiteral("FEC_INGR"), QStringLiteral("yyyy-mm-dd")}}));
    EXPECT_EQ(first.readString(QStringLiteral("ORDER"), QStringLiteral("0")), QStringLiteral("COD_EMPL - ASC"));

    // A set saved under another date format is shown, and rewritten, with the dialog's.
    quenza::ProfileFile(folder + QStringLiteral("/SQL002.zqb"))
        .writeString(QStringLiteral("SQL"), QStringLiteral("FEC_INGR"), QStringLiteral("mm/dd/yyyy"));
    TZQBE later;
    later.Iniciar(request, owner);
    later.show();
    ASSERT_EQ(later.LstVwConsulta->count(), 2);
    later.BtnSiguienteClick(); // nothing focused: the first set
    EXPECT_EQ(later.StringGrid1->item(0, TZQBE::ColExpresion)->text(), QStringLiteral("JUAN%"));
    EXPECT_EQ(later.StringGrid1->item(2, TZQBE::ColExpresion)->text(), QString());
    EXPECT_EQ(later.ListBoxO->item(0)->text(), QStringLiteral("COD_EMPL - ASC"));
    // The second step moves on from the first set to SQL002, whose date row was stored as
    // mm/dd/yyyy.
    later.BtnSiguienteClick();
    EXPECT_EQ(later.StringGrid1->item(1, TZQBE::ColExpresion)->text(), QStringLiteral("yyyy-mm-dd"));
    // A new ProfileFile reads the disk again, which shows that the conversion reached the file and
    // not just the grid.
    EXPECT_EQ(quenza::ProfileFile(folder + QStringLiteral("/SQL002.zqb"))
                  .readString(QStringLiteral("SQL"), QStringLiteral("FEC_INGR")),
              QStringLiteral("yyyy-mm-dd"));

    // Renaming moves the file; a name already taken is refused and the caption goes back.
    later.LstVwConsulta->item(0)->setText(QStringLiteral("  Empleados Juan "));
    // Changing the item's text triggers the rename. The blanks around the new caption are trimmed
    // before it becomes the file name.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Empleados Juan.zqb")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/SQL001.zqb")));
    // The list of shown errors can hold entries from before this step, so the test compares its
    // growth and not its size.
    const qsizetype errorsBefore = quenza::test::shownErrors().size();
    later.LstVwConsulta->item(0)->setText(QStringLiteral("SQL002"));
    EXPECT_EQ(later.LstVwConsulta->item(0)->text(), QStringLiteral("Empleados Juan"));
    EXPECT_EQ(quenza::test::shownErrors().size(), errorsBefore + 1);

    // Deleting removes the file and the item; a new set takes a number no set holds.
    later.LstVwConsulta->setCurrentRow(0);
    later.BtnBorrar->click();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Empleados Juan.zqb")));
    ASSERT_EQ(later.LstVwConsulta->count(), 1);
    // One set is left, SQL002, so the count plus one would give a name already taken. The freed
    // SQL001 is not reused either, and the new set becomes SQL003.
    later.BtnNuevaClick();
    EXPECT_EQ(later.LstVwConsulta->item(1)->text(), QStringLiteral("SQL003"));
}

} // namespace
