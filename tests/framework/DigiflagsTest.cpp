/*
 * Checks the query text for program variables and the dialog that shows them. Showing
 * TDlgDigiflags first asks DigiflagsServer for the company and then for the variables, and the
 * second query takes its country from the first answer. The server appends to commands and params
 * together, so index 0 in both is the company query and index 1 the variables query. Errors that
 * reach the application's handler are collected by the fixture, so a test can look at them after
 * show().
 */
#include "framework/DigiflagsQuery.h"
#include "framework/UDlgDigiflags.h"
#include "data/USClientDataSet.h"
#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/ProviderProtocol.h"
#include "platform/dataset/ClientDataSet.h"
#include "support/TestEnvironment.h"

#include <QTableView>

#include <gtest/gtest.h>

#include <exception>

namespace {

using quenza::dataset::DataPacket;
using quenza::dataset::FieldDef;
using quenza::dataset::FieldType;

// The start shared by the expected texts, compared character by character, so its spacing matters.
// A row with 0 as company or country applies to whichever one is asked for.
const QString Base =
    QStringLiteral(" SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_DIGIF  WHERE ((EMP_VARI = :EMPVARI) OR "
                   "(EMP_VARI = 0)) AND        ((PAI_VARI = :PAIVARI) OR (PAI_VARI = 0))");

// A single code leaves a blank before the closing parenthesis, and two or more do not. Codes are
// joined by two blanks and OR, and a quote inside a code is doubled, so O'X becomes 'O''X'.
TEST(DigiflagsQuery, JoinsTheCodesIntoOneParenthesisedCondition) {
    using quenza::framework::digiflagsCommandText;
    EXPECT_EQ(digiflagsCommandText({QStringLiteral("NMRUTFTP")}),
              Base + QStringLiteral(" AND (COD_VARI = 'NMRUTFTP' )"));
    EXPECT_EQ(digiflagsCommandText({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}),
              Base + QStringLiteral(" AND (COD_VARI = 'A'  OR COD_VARI = 'B'  OR COD_VARI = 'C')"));
    EXPECT_EQ(digiflagsCommandText({QStringLiteral("A"), QStringLiteral("B")}),
              Base + QStringLiteral(" AND (COD_VARI = 'A'  OR COD_VARI = 'B')"));
    EXPECT_EQ(digiflagsCommandText({QStringLiteral("O'X")}), Base + QStringLiteral(" AND (COD_VARI = 'O''X' )"));
}

// A provider that answers the two queries of the dialog from fixed rows and keeps what it was asked.
class DigiflagsServer final : public quenza::automation::Dispatch, public quenza::dataset::RemoteServer {
public:
    // One row with company 1 and country 57; the 57 has to come back as PAIVARI in the second
    // query.
    QList<QVariantList> companies{{1, 57}};
    QList<QVariantList> variables{
        {QStringLiteral("NMRUTFTP"), QStringLiteral("Carpeta raíz"), QStringLiteral("/")},
        {QStringLiteral("NMDIAS"), QStringLiteral("Días de retención"), QStringLiteral("30")}};
    bool failVariables = false;
    QStringList commands;
    QList<QList<quenza::dataset::Param>> params;

    // Of the arguments, 0 is the provider name, 4 the command and 5 its parameters, while 2 takes
    // the row count on the way out. The command is recorded before a failure is raised, so a
    // failed query still counts as asked.
    QVariant invoke(const QString &method, QVariantList &arguments) override {
        if (method != QLatin1String(quenza::automation::provider::GetRecords))
            throw quenza::Error(QStringLiteral("Unexpected call ") + method);
        // A wrong provider name fails the test but does not stop the answer, so the dialog can
        // finish loading.
        EXPECT_EQ(arguments.at(0).toString(), QStringLiteral("DtsPTemporal"));
        const QString command = arguments.at(4).toString();
        commands.append(command);
        params.append(quenza::dataset::paramsFromVariant(arguments.at(5)));
        DataPacket packet;
        // The table name decides which answer is given; a command without GN_EMPRE is taken as the
        // variables query.
        if (command.contains(QStringLiteral("GN_EMPRE"))) {
            packet.fields = {FieldDef{QStringLiteral("COD_EMPR"), FieldType::SmallInt},
                             FieldDef{QStringLiteral("PAI_EMPR"), FieldType::SmallInt}};
            packet.rows = companies;
        } else {
            // The company query has already been answered by then, so the failure hits the second
            // step alone.
            if (failVariables)
                throw quenza::DatabaseError(QStringLiteral("no such table: GN_DIGIF"));
            // The fields stand in the same order as the values in each row of variables.
            packet.fields = {FieldDef{QStringLiteral("COD_VARI"), FieldType::FixedString, 8},
                             FieldDef{QStringLiteral("DES_VARI"), FieldType::Memo},
                             FieldDef{QStringLiteral("VAL_VARI"), FieldType::FixedString, 20}};
            packet.rows = variables;
        }
        arguments[2] = int(packet.rows.size());
        return packet.toBytes();
    }
    quenza::automation::Dispatch &appServer() override { return *this; }

    // A name that was not sent gives an invalid variant, which reads as 0 and so differs from the
    // numbers the tests expect. The call index must exist, which is why tests check the number of
    // commands first.
    QVariant param(int call, const char *name) const {
        for (const auto &param : params.at(call))
            if (param.name == QLatin1String(name))
                return param.value;
        return {};
    }
};

class DigiflagsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The tag is 1, the number the tests expect as company in both queries.
        quenza::Application::instance().setTag(1);
        // The handler captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed. It keeps the message of a quenza::Error; another kind of exception would pass
        // through it.
        quenza::Application::instance().setErrorHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const quenza::Error &raised) {
                errors.append(raised.message());
            }
        });
    }
    void TearDown() override { quenza::Application::instance().setErrorHandler({}); }

    // Reads what the grid's model shows rather than the dataset, so column order and display text
    // are covered too. Trimming makes padding in the fixed-width columns irrelevant.
    QList<QVariantList> shownRows(const TDlgDigiflags &dialog) const {
        QList<QVariantList> rows;
        const QAbstractItemModel &model = *dialog.DbgGnDigif->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            QVariantList values;
            for (int column = 0; column < model.columnCount(); ++column)
                values.append(model.index(row, column).data().toString().trimmed());
            rows.append(values);
        }
        return rows;
    }

    DigiflagsServer server;
    QStringList errors;
};

TEST_F(DigiflagsDialog, ListsTheProgramsVariablesForTheCompanyAndItsCountry) {
    TDlgDigiflags dialog(nullptr, &server, {QStringLiteral("NMRUTFTP"), QStringLiteral("NMDIAS")});
    dialog.show();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // Stops the test here if a query is missing, because the lines below index into both lists.
    ASSERT_EQ(server.commands.size(), 2);
    // The remote dataset keeps its command equal to its SQL lines, which end with a line break.
    EXPECT_EQ(server.commands.at(0).trimmed(), QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :CODEMPR"));
    EXPECT_EQ(server.param(0, "CODEMPR").toInt(), 1);
    EXPECT_EQ(
        server.commands.at(1).trimmed(),
        quenza::framework::digiflagsCommandText({QStringLiteral("NMRUTFTP"), QStringLiteral("NMDIAS")}).trimmed());
    EXPECT_EQ(server.param(1, "EMPVARI").toInt(), 1);
    EXPECT_EQ(server.param(1, "PAIVARI").toInt(), 57);

    EXPECT_EQ(
        shownRows(dialog),
        (QList<QVariantList>{{QStringLiteral("NMRUTFTP"), QStringLiteral("Carpeta raíz"), QStringLiteral("/")},
                             {QStringLiteral("NMDIAS"), QStringLiteral("Días de retención"), QStringLiteral("30")}}));
    const QAbstractItemModel &model = *dialog.DbgGnDigif->model();
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Descripción"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Valor"));
    dialog.grab().save(quenza::test::buildDir() + QStringLiteral("/screenshot-digiflags-dialog.png"));
}

// With no company row there is no country to read, so 1 is used both in the second query and in
// companyCountry().
TEST_F(DigiflagsDialog, ACompanyWithoutRecordIsTakenAsCountryOne) {
    server.companies.clear();
    TDlgDigiflags dialog(nullptr, &server, {QStringLiteral("NMRUTFTP")});
    dialog.show();
    ASSERT_EQ(server.commands.size(), 2);
    EXPECT_EQ(server.param(1, "PAIVARI").toInt(), 1);
    EXPECT_EQ(dialog.companyCountry(), 1);
}

// The exception must not leave show(): it arrives once at the handler, and the dialog stays usable
// with no rows.
TEST_F(DigiflagsDialog, AQueryErrorReachesTheErrorDisplayAndLeavesTheGridEmpty) {
    server.failVariables = true;
    TDlgDigiflags dialog(nullptr, &server, {QStringLiteral("NMRUTFTP")});
    dialog.show();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("no such table: GN_DIGIF"))) << errors.first().toStdString();
    EXPECT_EQ(dialog.DbgGnDigif->model()->rowCount(), 0);
}

} // namespace
