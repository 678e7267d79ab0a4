/*
 * Tests the query-by-example button in two layers. The first tests feed SQL texts to the functions
 * that analyse a query and build filter conditions, without any database. The others bind the
 * button to a remote dataset on SQLite: Inicializar takes the dataset's command text as base query
 * and lists the searchable fields, a dialog callback supplies criteria, and Kquery or KqueryJoin
 * rebuilds the command text and reopens the dataset. They compare both the exact SQL and the
 * employees it returns.
 */
#include "QtPrinting.h"
#include "SqliteServer.h"

#include "controls/QbeQuery.h"
#include "controls/ZDBQBE.h"
#include "platform/Errors.h"
#include "platform/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

namespace {

using quenza::controls::analyseQuery;
using quenza::controls::QbeExtraFilters;
using quenza::controls::QbeField;
using quenza::controls::QbeQueryShape;
using quenza::dataset::FieldKind;
using quenza::dataset::FieldType;

// The expected result of analysing one query. `mainTable` holds the alias when the table has one,
// since that is the name later conditions must use as a qualifier.
struct AnalysisCase {
    const char *query;
    const char *mainTable;
    bool join, alias, contractJoin, employeeJoin;
    QStringList selectItems;
};

// In the query with two tables, the comma between them makes it a join, "b.nro_cont as contrato"
// is listed under its new name and the item starting with DISTINCT is left out. "SELECT *" gives
// no items, and a query without FROM gives an empty table name. The contract and employee flags
// depend on NM_CONTR and BI_EMPLE being named in any case, even if there is no join.
TEST(QbeQueryTest, AnalysisFindsTheMainTableAliasAndJoins) {
    const AnalysisCase cases[] = {
        {"SELECT * FROM BI_EMPLE", "BI_EMPLE", false, false, false, true, {}},
        {"select *\r\nfrom\r\ngn_notas\r\n", "gn_notas", false, false, false, false, {}},
        {"SELECT * FROM BI_EMPLE E WHERE E.COD_EMPR = 1", "E", false, true, false, true, {}},
        {"SELECT * FROM NM_CONTR AS C", "C", false, true, true, false, {}},
        // A comma after WHERE is no join.
        {"SELECT * FROM GN_NOTAS WHERE FOR_NOTA IN ('A', 'B')", "GN_NOTAS", false, false, false, false, {}},
        {"select a.cod_empl, a.nom_empl,DISTINCT x, b.nro_cont as contrato from bi_emple a, nm_contr b where 1=1",
         "a",
         true,
         true,
         true,
         true,
         {QStringLiteral("a.cod_empl"), QStringLiteral("a.nom_empl"), QStringLiteral("contrato")}},
        {"SELECT 1", "", false, false, false, false, {}},
    };
    for (const AnalysisCase &c : cases) {
        SCOPED_TRACE(c.query);
        const QbeQueryShape shape = analyseQuery(QString::fromLatin1(c.query));
        EXPECT_EQ(shape.mainTable, QString::fromLatin1(c.mainTable));
        EXPECT_EQ(shape.join, c.join);
        EXPECT_EQ(shape.alias, c.alias);
        EXPECT_EQ(shape.contractJoin, c.contractJoin);
        EXPECT_EQ(shape.employeeJoin, c.employeeJoin);
        EXPECT_EQ(shape.selectItems, c.selectItems);
    }
}

// The last argument tells whether the query already has a WHERE clause, so code 5 gives " WHERE
// COD_EMPR = 5" or " AND COD_EMPR = 5". A code of 0 or an empty one means no company and gives no
// text. The alias is added as a qualifier in upper case: "e" becomes "E.COD_EMPR".
TEST(QbeQueryTest, CompanyFilterFollowsTheCodeTheWhereClauseAndTheAlias) {
    const QbeQueryShape plain = analyseQuery(QStringLiteral("SELECT * FROM BI_EMPLE"));
    const QbeQueryShape aliased = analyseQuery(QStringLiteral("SELECT * FROM bi_emple e"));
    EXPECT_EQ(quenza::controls::companyFilter(plain, QStringLiteral("0"), false), QString());
    EXPECT_EQ(quenza::controls::companyFilter(plain, QString(), true), QString());
    EXPECT_EQ(quenza::controls::companyFilter(plain, QStringLiteral("5"), false),
              QStringLiteral(" WHERE COD_EMPR = 5"));
    EXPECT_EQ(quenza::controls::companyFilter(plain, QStringLiteral("5"), true), QStringLiteral(" AND COD_EMPR = 5"));
    EXPECT_EQ(quenza::controls::companyFilter(aliased, QStringLiteral("5"), true),
              QStringLiteral(" AND E.COD_EMPR = 5"));
}

// The column decides the form: COD_CARG is compared by LIKE with both sides in upper case, while
// COD_CCOS takes the typed text. There "12" gets an equals sign, but "IN (1,2)" brings its own
// operator and is used as it stands. A date is put in quotes, and an empty text adds no condition.
TEST(QbeQueryTest, ExtraFilterConditionsCompareTextColumnsUpperCasedAndOthersAsTyped) {
    using quenza::controls::extraFilterCondition;
    const QString contract = QStringLiteral("NM_CONTR");
    EXPECT_EQ(extraFilterCondition(contract, QStringLiteral("COD_CARG"), QStringLiteral("ger%")),
              QStringLiteral(" AND (UPPER (NM_CONTR.COD_CARG) LIKE UPPER ('ger%'))"));
    EXPECT_EQ(extraFilterCondition(contract, QStringLiteral("COD_CCOS"), QStringLiteral("12")),
              QStringLiteral(" AND (NM_CONTR.COD_CCOS=12)"));
    EXPECT_EQ(extraFilterCondition(contract, QStringLiteral("COD_CCOS"), QStringLiteral("IN (1,2)")),
              QStringLiteral(" AND (NM_CONTR.COD_CCOS IN (1,2))"));
    EXPECT_EQ(extraFilterCondition(contract, QStringLiteral("FEC_INGR"), QStringLiteral("01/02/2024")),
              QStringLiteral(" AND (NM_CONTR.FEC_INGR='01/02/2024')"));
    EXPECT_EQ(extraFilterCondition(contract, QStringLiteral("COD_CCOS"), QString()), QString());
    // An apostrophe in a LIKE text cannot end the literal.
    EXPECT_EQ(extraFilterCondition(QStringLiteral("BI_EMPLE"), QStringLiteral("APE_EMPL"), QStringLiteral("O'NEIL")),
              QStringLiteral(" AND (UPPER (BI_EMPLE.APE_EMPL) LIKE UPPER ('O''NEIL'))"));
}

// A button bound to a remote dataset over employees of companies 1 and 5.
class QbeButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.exec(QStringLiteral("CREATE TABLE BI_EMPLE (COD_EMPR INTEGER, COD_EMPL INTEGER, NOM_EMPL TEXT, "
                                   "FEC_NACI TEXT, ACT_USUA TEXT, CAS_CONT TEXT)"));
        // Employee 10 belongs to company 1, 20 and 30 to company 5. Two names start with JUAN, one
        // in each company, so a missing company filter shows up in the results.
        server.exec(
            QStringLiteral("INSERT INTO BI_EMPLE VALUES (1, 10, 'JUAN PEREZ', NULL, 'ANA', NULL), "
                           "(5, 20, 'JUANA DIAZ', NULL, 'ANA', NULL), (5, 30, 'PEDRO GIL', NULL, 'ANA', NULL)"));
        server.exec(QStringLiteral("CREATE TABLE NM_CONTR (COD_EMPR INTEGER, COD_EMPL INTEGER, COD_CARG TEXT, "
                                   "IND_ACTI TEXT)"));
        server.exec(QStringLiteral("INSERT INTO NM_CONTR VALUES (5, 20, 'GERENTE', 'A'), (5, 30, 'GERENTE', 'I')"));
        data.setRemoteServer(&server);
        data.setProviderName(QStringLiteral("DtsPTemporal"));
        // The fields are declared by hand so that the button can list them before the dataset is
        // ever opened. CAS_CONT is hidden and NOMBRE_CALC is calculated, two reasons for a field
        // to be left out.
        data.addField({QStringLiteral("COD_EMPR"), FieldType::Integer});
        data.addField({QStringLiteral("COD_EMPL"), FieldType::Integer});
        data.addField({QStringLiteral("NOM_EMPL"), FieldType::FixedString, 50})
            .setDisplayLabel(QStringLiteral("Nombre"));
        data.addField({QStringLiteral("FEC_NACI"), FieldType::DateTime});
        data.addField({QStringLiteral("ACT_USUA"), FieldType::String, 8});
        data.addField({QStringLiteral("CAS_CONT"), FieldType::String, 1}).setVisible(false);
        data.addField({QStringLiteral("NOMBRE_CALC"), FieldType::String, 50}, FieldKind::Calculated);
        data.setCommandText(QStringLiteral("SELECT * FROM BI_EMPLE"));
        qbe.setDataset(&data);
    }
    // The dialog callback is static and shared by all buttons; the lambdas installed by the tests
    // refer to their locals and must be gone when the test ends.
    void TearDown() override { TZSDBQbe::setDialog({}); }

    QStringList fieldNames() const {
        QStringList names;
        for (const QbeField &field : qbe.fieldList())
            names.append(field.name);
        return names;
    }
    // Walks the open dataset from the first row to the end, so the cursor is left past the last
    // record.
    QList<qint64> employees() {
        QList<qint64> codes;
        for (data.first(); !data.eof(); data.next())
            codes.append(data.fieldByName(QStringLiteral("COD_EMPL")).asInteger());
        return codes;
    }

    // Members are destroyed in reverse order, so the button goes before the dataset it points to,
    // and the dataset before its server.
    quenza::test::SqliteServer server;
    quenza::dataset::ClientDataSet data;
    TZSDBQbe qbe;
};

TEST_F(QbeButtonTest, FieldListLeavesOutTheCompanyAuditHiddenAndCalculatedFields) {
    qbe.Inicializar(false);
    EXPECT_EQ(fieldNames(),
              (QStringList{QStringLiteral("COD_EMPL"), QStringLiteral("NOM_EMPL"), QStringLiteral("FEC_NACI")}));
    // A hidden field is not just skipped: its name is entered in the exclusion list, which the
    // second half of the test sees cleared again.
    EXPECT_TRUE(qbe.ExcluirCampos.contains(QStringLiteral("CAS_CONT")));
    const QList<QbeField> &fields = qbe.fieldList();
    EXPECT_EQ(fields[1].label, QStringLiteral("Nombre"));
    EXPECT_EQ(QString(fields[0].type) + fields[1].type + fields[2].type, QStringLiteral("ISD"));
    EXPECT_EQ(qbe.baseQuery(), QStringLiteral("SELECT * FROM BI_EMPLE"));

    // The audit flag offers the audit columns, Refrescar the company; a visible CAS_CONT is offered.
    data.fieldByName(QStringLiteral("CAS_CONT")).setVisible(true);
    // Two separate switches are turned on here: this one brings back COD_EMPR, and the argument of
    // Inicializar brings back the audit column ACT_USUA. The calculated field stays out in both
    // cases.
    qbe.Refrescar = true;
    qbe.Inicializar(true);
    EXPECT_EQ(fieldNames(),
              (QStringList{QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NOM_EMPL"),
                           QStringLiteral("FEC_NACI"), QStringLiteral("ACT_USUA"), QStringLiteral("CAS_CONT")}));
    EXPECT_FALSE(qbe.ExcluirCampos.contains(QStringLiteral("CAS_CONT")));
}

TEST_F(QbeButtonTest, FieldNamesCarryTheAliasOrTheSelectItemOfTheBaseQuery) {
    data.setCommandText(QStringLiteral("SELECT * FROM BI_EMPLE E"));
    qbe.Inicializar(false);
    EXPECT_EQ(fieldNames().first(), QStringLiteral("E.COD_EMPL"));

    // Here the names come from the select list, not from the table. The company and audit columns
    // stay left out although the query names them.
    data.setCommandText(QStringLiteral("SELECT E.COD_EMPR, E.COD_EMPL, E.NOM_EMPL, E.FEC_NACI, E.ACT_USUA, "
                                       "E.CAS_CONT FROM BI_EMPLE E, NM_CONTR C"));
    qbe.Inicializar(false);
    EXPECT_EQ(fieldNames(),
              (QStringList{QStringLiteral("E.COD_EMPL"), QStringLiteral("E.NOM_EMPL"), QStringLiteral("E.FEC_NACI")}));
}

TEST_F(QbeButtonTest, KqueryAppendsTheCompanyFilterAndTheCriteriaToTheBaseQuery) {
    qbe.Inicializar(false);
    QString textAtSetup;
    // Records the command text at the moment the parameters are set up. The company filter is
    // already in it by then, while the criteria are not.
    qbe.OnSetupParametros = [&] { textAtSetup = data.commandText(); };

    // Company 0 adds no filter, so these criteria have to open the WHERE clause themselves.
    qbe.FCodEmpr = QStringLiteral("0");
    qbe.Kquery(QStringLiteral(" where  (NOM_EMPL like 'JUAN%')"));
    EXPECT_EQ(data.commandText(), QStringLiteral("SELECT * FROM BI_EMPLE where  (NOM_EMPL like 'JUAN%')"));
    EXPECT_EQ(employees(), (QList<qint64>{10, 20}));

    qbe.FCodEmpr = QStringLiteral("5");
    // The company filter has now opened the WHERE clause, so the criteria continue with "and". The
    // text is built from the stored base query each time, which is why the criteria of the first
    // call do not appear again.
    qbe.Kquery(QStringLiteral(" and  (NOM_EMPL like 'JUAN%')"));
    EXPECT_EQ(textAtSetup, QStringLiteral("SELECT * FROM BI_EMPLE WHERE COD_EMPR = 5"));
    EXPECT_EQ(data.commandText(),
              QStringLiteral("SELECT * FROM BI_EMPLE WHERE COD_EMPR = 5 and  (NOM_EMPL like 'JUAN%')"));
    EXPECT_EQ(employees(), (QList<qint64>{20}));

    // The process form's criterion for a company change reopens the dataset empty.
    qbe.Kquery(QStringLiteral(" And  1=0"));
    EXPECT_TRUE(data.active());
    EXPECT_EQ(data.recordCount(), 0);
}

TEST_F(QbeButtonTest, KqueryQualifiesTheCompanyWithTheAliasAfterAnExistingWhere) {
    data.setCommandText(QStringLiteral("SELECT * FROM BI_EMPLE e WHERE e.COD_EMPL > 10"));
    // Tells the button that the base query already has a WHERE clause, so that the company is
    // joined with AND.
    qbe.Tag = 1;
    qbe.FCodEmpr = QStringLiteral("5");
    qbe.Inicializar(false);
    qbe.Kquery(QString());
    // The alias is written "e" in the query and "E" in the added filter; SQL does not distinguish
    // the two.
    EXPECT_EQ(data.commandText(), QStringLiteral("SELECT * FROM BI_EMPLE e WHERE e.COD_EMPL > 10 AND E.COD_EMPR = 5"));
    EXPECT_EQ(employees(), (QList<qint64>{20, 30}));
}

TEST_F(QbeButtonTest, AFailedOpenReportsTheDatabaseMessageAndTheCommandText) {
    qbe.Inicializar(false);
    const QString criteria = QStringLiteral(" where (NO_SUCH_COLUMN = 1)");
    // The handler below checks that the message begins with the database's own complaint about the
    // column and ends with the full SQL that was tried. ErrorText must keep the same message, and
    // the dataset must stay closed.
    try {
        qbe.Kquery(criteria);
        FAIL() << "the query opened";
    } catch (const quenza::DatabaseError &error) {
        const QString command = QStringLiteral("SELECT * FROM BI_EMPLE") + criteria;
        EXPECT_TRUE(error.message().contains(QStringLiteral("NO_SUCH_COLUMN")));
        EXPECT_TRUE(error.message().endsWith(QStringLiteral("\rCriterio de Busqueda :\r") + command))
            << error.message().toStdString();
        EXPECT_EQ(qbe.ErrorText(), error.message());
    }
    EXPECT_FALSE(data.active());
}

TEST_F(QbeButtonTest, ClickInitialisesRunsTheDialogAndReopensWithItsCriteria) {
    bool ownerClicked = false;
    QObject::connect(&qbe, &TZSDBQbe::OnClick, [&] { ownerClicked = true; });
    int whereMode = -1;
    int fieldsSeen = 0;
    // The callback plays the user. It gets the field list and `whereMode`, appends its conditions
    // to `criteria` and returns true to accept. Mode 1 means there is no WHERE clause yet, mode 0
    // that one exists and has to be extended.
    TZSDBQbe::setDialog([&](QWidget *, TZQbeRequest &request, QString &criteria) {
        EXPECT_TRUE(ownerClicked);
        whereMode = request.whereMode;
        fieldsSeen = int(request.fields.size());
        // Index 1 is NOM_EMPL, because the company column is not offered. The criterion must come
        // back to the button's own field list, where the next dialog can show it again.
        request.fields[1].criterion = QStringLiteral("PEDRO%");
        criteria += request.whereMode == 1 ? QStringLiteral(" where ") : QStringLiteral(" and ");
        criteria += QStringLiteral(" (NOM_EMPL like 'PEDRO%')");
        return true;
    });

    qbe.click();
    // The test never called Inicializar, so the click must have done it before running the dialog.
    EXPECT_TRUE(qbe.initialised());
    EXPECT_EQ(whereMode, 1);
    EXPECT_EQ(fieldsSeen, 3);
    EXPECT_EQ(employees(), (QList<qint64>{30}));
    EXPECT_EQ(qbe.fieldList()[1].criterion, QStringLiteral("PEDRO%"));

    // A company filter makes the criteria extend the WHERE clause.
    qbe.FCodEmpr = QStringLiteral("1");
    qbe.Click();
    EXPECT_EQ(whereMode, 0);
    // PEDRO works for company 5, so the filter on company 1 together with the same criterion finds
    // nobody.
    EXPECT_EQ(data.recordCount(), 0);
}

TEST_F(QbeButtonTest, ACancelledDialogLeavesTheDataSetAlone) {
    TZSDBQbe::setDialog([](QWidget *, TZQbeRequest &, QString &) { return false; });
    qbe.Click();
    EXPECT_FALSE(data.active());
    // The server records the command texts it receives; an empty list shows that no query was sent
    // at all.
    EXPECT_TRUE(server.commandTexts.isEmpty());
}

TEST_F(QbeButtonTest, ClickWithoutADialogFailsVisibly) {
    // The controls library installs its dialog at load; take it away.
    TZSDBQbe::setDialog({});
    EXPECT_THROW(qbe.Click(), quenza::Error);
}

// The contract conditions go into a subquery that yields employee codes, so an employee with
// several contracts still appears once. The dialog's criteria stay outside it, where the
// unqualified NOM_EMPL can refer only to BI_EMPLE.
TEST_F(QbeButtonTest, ExtraFiltersJoinTheContractsOfTheEmployees) {
    qbe.FCodEmpr = QStringLiteral("5");
    qbe.Inicializar(false);
    QbeExtraFilters &filters = qbe.extraFilters();
    filters.contracts = true;
    filters.texts[0] = QStringLiteral("ger%");
    // Each letter becomes one entry of the IN list: "AP" gives in ('A','P').
    filters.indicatorLetters = QStringLiteral("AP");
    qbe.KqueryJoin(QStringLiteral(" and  (NOM_EMPL like 'JUAN%')"));

    const QString inner =
        QStringLiteral("SELECT DISTINCT BI_EMPLE.COD_EMPL FROM BI_EMPLE, NM_CONTR  WHERE BI_EMPLE.COD_EMPR =5  AND  "
                       "BI_EMPLE.COD_EMPR = NM_CONTR.COD_EMPR AND BI_EMPLE.COD_EMPL = NM_CONTR.COD_EMPL AND (UPPER "
                       "(NM_CONTR.COD_CARG) LIKE UPPER ('ger%')) AND NM_CONTR.IND_ACTI in ('A','P')");
    // The company condition stands in both queries, because an employee code alone need not be
    // unique across companies.
    EXPECT_EQ(data.commandText(), QString(QStringLiteral("SELECT BI_EMPLE.*  FROM BI_EMPLE  WHERE BI_EMPLE.COD_EMPR =5 "
                                                         "AND BI_EMPLE.COD_EMPL IN ( ") +
                                          inner + QStringLiteral(")  and  (NOM_EMPL like 'JUAN%')")));
    // Employee 20 passes all conditions: GERENTE matches ger% regardless of case, the indicator is
    // A and the name starts with JUAN. Employee 30 fails on the indicator and on the name.
    EXPECT_EQ(employees(), (QList<qint64>{20}));
}

// With neither a company nor criteria, the indicator is the only condition, so the generated SQL
// must still open its WHERE clause correctly. Only employee 30 has a contract marked I.
TEST_F(QbeButtonTest, ExtraFiltersWithoutACompanyStillFormAWhereClause) {
    qbe.Inicializar(false);
    qbe.extraFilters().indicatorLetters = QStringLiteral("I");
    qbe.KqueryJoin(QString());
    EXPECT_EQ(employees(), (QList<qint64>{30}));
}

} // namespace
