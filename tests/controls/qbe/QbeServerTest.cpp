// The query-by-example dialog driven offscreen over a dataset of the in-process application server,
// signed on as the module does.

#include "controls/QtPrinting.h"

#include "appserver/ClassIds.h"
#include "controls/UGNDLG.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/FormatSettings.h"
#include "platform/automation/Dispatch.h"
#include "support/ScriptedPrompts.h"
#include "support/TestEnvironment.h"
#include "support/appserver/ModuleServer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

using quenza::test::ModuleServer;

// Signs on to the in-process server, opens a dataset through it and lets a test press the query
// button. Click runs the dialog hook installed in SetUp, which calls the test's fill, accepts, and
// returns the criteria with which the button rebuilds and reopens the dataset's command.
class QbeServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starting the dialog overwrites the application's date format, so the settings are kept
        // here for TearDown.
        m_savedFormats = quenza::formatSettings();
        // Both identities, the plain and the Net one, name the local server class, so the
        // connection reaches the in-process server whichever of the two it uses. They have to be
        // set before Open.
        connection.setServerGUID(quenza::appserver::LocalServerClassId);
        connection.setServerGUIDNet(quenza::appserver::LocalServerClassId);
        connection.setServerName(quenza::appserver::LocalServerProgId);
        connection.setServerNameNet(quenza::appserver::LocalServerProgId);
        connection.Open();
        // The build must be chosen before ProgramLogin is called on the same server object.
        QVariantList build{QStringLiteral("NET"), QString()};
        connection.AppServer().invoke(QStringLiteral("Set_Appserver"), build);
        QVariantList login{QVariantList{ModuleServer::Profile, QStringLiteral("ANA"), QStringLiteral("clave-ana"),
                                        QStringLiteral("C"), 1, QStringLiteral("ZVaZeduv"), QStringLiteral("127.0.0.1"),
                                        QStringLiteral("NET")},
                           QVariantList{}, QString()};
        // Zero means signed on; otherwise the third argument holds the server's message. A fatal
        // failure in SetUp also keeps the test body from running without a session.
        ASSERT_EQ(connection.AppServer().invoke(QStringLiteral("ProgramLogin"), login).toInt(), 0)
            << login.at(2).toString().toStdString();

        data.setRemoteServer(&connection);
        data.setProviderName(QStringLiteral("DtsPTemporal"));
        qbe.setDataset(&data);
        // The dialog shown without a modal loop: the test fills it, then presses "Aceptar".
        TZSDBQbe::setDialog([this](QWidget *owner, TZQbeRequest &request, QString &criteria) {
            TZQBE dialog(owner);
            dialog.Iniciar(request, QStringLiteral("TFrmPrueba"));
            dialog.show();
            // fill must be assigned before Click, since calling an empty std::function throws.
            fill(dialog);
            dialog.BtnAceptar->click();
            // A dialog that was refused or is still waiting counts as cancelled, and criteria
            // stays untouched.
            if (dialog.result() != QDialog::Accepted)
                return false;
            // Appended, so that text already in criteria stays in front.
            criteria += dialog.criteriaText();
            return true;
        });
    }
    void TearDown() override { quenza::formatSettings() = m_savedFormats; }

    // Types a criterion into the row of the field.
    static void type(TZQBE &dialog, const QString &field, const QString &text) {
        // The search covers all columns of the grid and takes the first exact match, so field must
        // be the complete column name. The assertion ends this helper alone, not the test that
        // called it.
        const QList<QTableWidgetItem *> rows = dialog.StringGrid1->findItems(field, Qt::MatchExactly);
        ASSERT_FALSE(rows.isEmpty()) << field.toStdString();
        dialog.StringGrid1->item(rows.first()->row(), TZQBE::ColExpresion)->setText(text);
    }

    // Moves the dataset's cursor and leaves it at the end. Values are trimmed so that padded
    // columns compare equal to plain text.
    QStringList column(const QString &name) {
        QStringList values;
        for (data.first(); !data.eof(); data.next())
            values.append(data.fieldByName(name).asString().trimmed());
        return values;
    }

    // The order of these members matters: the dataset uses the connection, the connection uses the
    // server, and the button uses the form. Destruction runs in reverse, so each user goes before
    // what it uses.
    ModuleServer server;
    SDCOMConnection connection;
    SClientDataSet data;
    QWidget form;
    TZSDBQbe qbe{&form};
    std::function<void(TZQBE &)> fill;
    quenza::test::ScriptedPrompts script;
    quenza::ScopedPrompts installed{script};

private:
    quenza::FormatSettings m_savedFormats;
};

TEST_F(QbeServerTest, AcceptedCriteriaReopenTheDataSetOnTheServer) {
    data.setCommandText(QStringLiteral("SELECT * FROM GN_EMPRE"));
    data.open();
    fill = [](TZQBE &dialog) {
        type(dialog, QStringLiteral("NOM_EMPR"), QStringLiteral("EMPRESA U%"));
        // Kept for review: the dialog as the user sees it.
        dialog.grab().save(QDir(quenza::test::buildDir()).filePath(QStringLiteral("qbe_dialog.png")));
    };
    // The hook fills and accepts the dialog without a modal loop, so the dataset is already
    // reopened when Click returns.
    qbe.Click();
    EXPECT_EQ(data.commandText().trimmed(),
              QStringLiteral("SELECT * FROM GN_EMPRE where  (NOM_EMPR like 'EMPRESA U%')"));
    ASSERT_TRUE(data.active());
    EXPECT_EQ(column(QStringLiteral("NOM_EMPR")), QStringList{QStringLiteral("EMPRESA UNO")});
    // The company code is no searchable field; the last criterion reappears at the next run.
    bool offersCompany = false;
    for (const quenza::controls::QbeField &field : qbe.fieldList())
        offersCompany = offersCompany || field.name == QLatin1String("COD_EMPR");
    EXPECT_FALSE(offersCompany);
    fill = [](TZQBE &dialog) {
        const QList<QTableWidgetItem *> rows =
            dialog.StringGrid1->findItems(QStringLiteral("NOM_EMPR"), Qt::MatchExactly);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(dialog.StringGrid1->item(rows.first()->row(), TZQBE::ColExpresion)->text(),
                  QStringLiteral("EMPRESA U%"));
        // Clearing after the check leaves no criterion, so accepting raises the question that is
        // answered with Yes below.
        dialog.BtnLimpiar->click();
    };
    script.answerMessageBox(quenza::PromptButton::Yes, QStringLiteral("Consulta Todos los Registros ?"));
    qbe.Click();
    // Both companies are back, which shows that a new run starts from the original command and not
    // from the one filtered before.
    EXPECT_EQ(column(QStringLiteral("NOM_EMPR")).size(), 2);
    script.expectUsedUp();
}

// Tag tells whether the base query already has a where. With 0 the company filter opens with
// WHERE, with 1 it continues with AND; in both cases the typed criterion then follows with "and".
TEST_F(QbeServerTest, TheCompanyFilterComesBeforeTheCriteria) {
    struct Case {
        const char *base;
        int tag;
        const char *expected;
    };
    const Case cases[] = {
        {"SELECT * FROM GN_EMPRE", 0, "SELECT * FROM GN_EMPRE WHERE COD_EMPR = 2 and (PAI_EMPR=57)"},
        {"SELECT * FROM GN_EMPRE WHERE NIT_EMPR > 0", 1,
         "SELECT * FROM GN_EMPRE WHERE NIT_EMPR > 0 AND COD_EMPR = 2 and (PAI_EMPR=57)"},
    };
    fill = [](TZQBE &dialog) { type(dialog, QStringLiteral("PAI_EMPR"), QStringLiteral("57")); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        SClientDataSet companies;
        companies.setRemoteServer(&connection);
        companies.setProviderName(QStringLiteral("DtsPTemporal"));
        companies.setCommandText(QString::fromLatin1(c.base));
        companies.open();
        // Each case gets its own dataset and button, so no criterion or command carries over. The
        // dialog hook is static and serves this button too.
        TZSDBQbe button(&form);
        button.setDataset(&companies);
        button.FCodEmpr = QStringLiteral("2");
        button.Tag = c.tag;
        button.Click();
        EXPECT_EQ(companies.commandText().trimmed(), QString::fromLatin1(c.expected));
        ASSERT_TRUE(companies.active());
        EXPECT_EQ(companies.fieldByName(QStringLiteral("NOM_EMPR")).asString().trimmed(),
                  QStringLiteral("EMPRESA, DOS"));
        EXPECT_EQ(companies.recordCount(), 1);
    }
}

TEST_F(QbeServerTest, ExtraFiltersJoinContractsAndPersonalDataOfTheEmployees) {
    // Contracts and personal data live in the server's own nm_contr and bi_emple.
    server.run(QStringLiteral("CREATE TABLE NM_NOVED (COD_EMPR SMALLINT, COD_EMPL INTEGER, VAL_NOVE INTEGER)"));
    // Company 1 leaves employees 10, 20 and 30. The letters A and P then drop 30, whose contract
    // has I, and the surname pattern gar% drops 20, Gomez. Employee 10 remains; its namesake row
    // in company 2 was already excluded by the company filter.
    server.run(QStringLiteral("INSERT INTO NM_NOVED VALUES (1, 10, 100), (1, 20, 200), (1, 30, 300), (2, 10, 400)"));
    server.run(QStringLiteral("INSERT INTO nm_contr (COD_EMPR, COD_EMPL, NUM_CONT, IND_ACTI) VALUES "
                              "(1, 10, 1, 'A'), (1, 20, 1, 'P'), (1, 30, 1, 'I'), (2, 10, 1, 'A')"));
    server.run(QStringLiteral("INSERT INTO bi_emple (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) VALUES "
                              "(1, 10, 'ANA', 'Garcia'), (1, 20, 'LUIS', 'Gomez'), (1, 30, 'EVA', 'Garcia'), "
                              "(2, 10, 'ANA', 'Garcia')"));
    data.setCommandText(QStringLiteral("SELECT * FROM NM_NOVED"));
    data.open();
    qbe.PermiteFiltro = true;
    qbe.FCodEmpr = QStringLiteral("1");
    fill = [](TZQBE &dialog) {
        type(dialog, QStringLiteral("VAL_NOVE"), QStringLiteral(">= 100"));
        dialog.ChkActivos->setChecked(true);
        dialog.ChkPensionados->setChecked(true);
        dialog.ChkContratos->setChecked(true); // left empty: the contracts join for the letters only
        dialog.ChkBiodata->setChecked(true);
        // Row 1 of this grid is the surname, APE_EMPL. Both sides are put through UPPER in the
        // query, so gar% finds Garcia.
        dialog.StrGrdBiodata->item(1, 1)->setText(QStringLiteral("gar%"));
    };
    qbe.Click();
    // The joins are confined to a subquery of employee codes. Joined directly, an employee with
    // several contracts would repeat the rows of NM_NOVED.
    const QString inner = QStringLiteral(
        "SELECT DISTINCT NM_NOVED.COD_EMPL FROM NM_NOVED, NM_CONTR, BI_EMPLE  WHERE NM_NOVED.COD_EMPR =1  AND  "
        "NM_NOVED.COD_EMPR = NM_CONTR.COD_EMPR AND NM_NOVED.COD_EMPL = NM_CONTR.COD_EMPL AND "
        "NM_CONTR.IND_ACTI in ('A','P') AND  NM_NOVED.COD_EMPR = "
        "BI_EMPLE.COD_EMPR AND NM_NOVED.COD_EMPL = BI_EMPLE.COD_EMPL AND (UPPER (BI_EMPLE.APE_EMPL) LIKE UPPER "
        "('gar%'))");
    // The typed criterion stays outside the subquery and is qualified with the table name, as is
    // the company filter that appears in both.
    EXPECT_EQ(data.commandText().trimmed(),
              QString(QStringLiteral("SELECT NM_NOVED.*  FROM NM_NOVED  WHERE NM_NOVED.COD_EMPR =1 AND "
                                     "NM_NOVED.COD_EMPL IN ( ") +
                      inner + QStringLiteral(")  and (NM_NOVED.VAL_NOVE >= 100)")));
    ASSERT_TRUE(data.active());
    EXPECT_EQ(column(QStringLiteral("COD_EMPL")), QStringList{QStringLiteral("10")});
    EXPECT_EQ(qbe.extraFilters().indicatorLetters, QStringLiteral("AP"));
}

} // namespace
