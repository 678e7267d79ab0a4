/*
 * Pins how the session context takes in the arguments passed at load. Two table-driven suites
 * check the helpers on their own: ReducirFiltro, which cuts a record filter down, and
 * CortarVersionFecha, which splits a combined text into version and date. The ContextoSesion tests
 * then send a whole argument set through AsignarArgumentosCarga and read the fields back, so both
 * helpers' results show up there again. They start from distinctArguments and change a single
 * argument where needed. The last one also reaches the Application instance, whose owner window it
 * clears again at the end.
 */
#include "module/VEvUvada.h"

#include "platform/Application.h"

#include <gtest/gtest.h>

#include <ostream>

// Failure messages show texts as text.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

struct FilterCase {
    // Doubles as the suffix of the test's name, so it must be unique within the suite and hold
    // just letters, digits and underscores, or GoogleTest rejects it.
    const char *name;
    QString filter;
    // QString compares null and empty texts as equal, so a row with QString() here asks for an
    // empty result, not for a null one.
    QString reduced;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside
// FilterCase; without it a failure would dump the struct's bytes.
void PrintTo(const FilterCase &row, std::ostream *out) {
    *out << row.name;
}

class ReducirFiltroTest : public testing::TestWithParam<FilterCase> {};

// The rows fix the token rules: a closed pair of quotes holds one token together, and elsewhere
// blanks separate. In x "and y = 1" the tokens are x and and y = 1, and the second wins without
// its quotes. Case doesn't matter, and a prefix is enough, so ANDREA counts.
TEST_P(ReducirFiltroTest, KeepsTheEarliestTokenBeginningWithAnd) {
    EXPECT_EQ(ReducirFiltro(GetParam().filter), GetParam().reduced);
}

// The last row is the exception to the rule that a filter without a match becomes empty: COD_EMPR
// = 3 gives an empty text, but three blanks come back as three blanks.
INSTANTIATE_TEST_SUITE_P(
    Filters, ReducirFiltroTest,
    testing::Values(
        FilterCase{"QuotedConditionAfterAWord", QStringLiteral("x \"and y = 1\""), QStringLiteral("and y = 1")},
        FilterCase{"FirstOfTwoQuotedConditions", QStringLiteral("\"AND A = 1\" \"AND B = 2\""),
                   QStringLiteral("AND A = 1")},
        FilterCase{"NoTokenBeginsWithAnd", QStringLiteral("COD_EMPR = 3"), QString()},
        FilterCase{"UnquotedConditionKeepsOnlyTheWordAnd", QStringLiteral("AND COD_EMPR = 3"), QStringLiteral("AND")},
        FilterCase{"QuotedConditionSurvivesWhole", QStringLiteral("\"AND COD_EMPR = 3\""),
                   QStringLiteral("AND COD_EMPR = 3")},
        FilterCase{"LeadingBlanksAndControlCharacters", QStringLiteral("  \t\"and b = 'x y'\"\r\n"),
                   QStringLiteral("and b = 'x y'")},
        FilterCase{"UnclosedQuoteSplitsIntoWords", QStringLiteral("\"AND A = 1"), QStringLiteral("AND")},
        FilterCase{"WordsBeginningWithAndCount", QStringLiteral("x ANDREA"), QStringLiteral("ANDREA")},
        FilterCase{"BlanksOnlyStayAsTheyAre", QStringLiteral("   "), QStringLiteral("   ")}),
    [](const testing::TestParamInfo<FilterCase> &row) { return std::string(row.param.name); });

struct VersionCase {
    const char *name;
    QString text;
    QString version;
    QString date;
};

void PrintTo(const VersionCase &row, std::ostream *out) {
    *out << row.name;
}

class CortarVersionFechaTest : public testing::TestWithParam<VersionCase> {};

TEST_P(CortarVersionFechaTest, CutsAtTheFirstSemicolon) {
    // The first semicolon alone separates: 7.2.1;a;b gives 7.2.1 and a;b. Without one the whole
    // text is the version.
    const VersionFechaCliente cut = CortarVersionFecha(GetParam().text);
    EXPECT_EQ(cut.Version, GetParam().version);
    EXPECT_EQ(cut.Fecha, GetParam().date);
}

INSTANTIATE_TEST_SUITE_P(Texts, CortarVersionFechaTest,
                         testing::Values(VersionCase{"VersionAndDate", QStringLiteral("7.2.1;12/03/2014 10:15:00"),
                                                     QStringLiteral("7.2.1"), QStringLiteral("12/03/2014 10:15:00")},
                                         VersionCase{"FurtherSemicolonsStayInTheDate", QStringLiteral("7.2.1;a;b"),
                                                     QStringLiteral("7.2.1"), QStringLiteral("a;b")},
                                         VersionCase{"WithoutSemicolonTheDateIsEmpty", QStringLiteral("7.2.1"),
                                                     QStringLiteral("7.2.1"), QString()},
                                         VersionCase{"EmptyVersion", QStringLiteral(";12/03/2014"), QString(),
                                                     QStringLiteral("12/03/2014")},
                                         VersionCase{"EmptyText", QString(), QString(), QString()}),
                         [](const testing::TestParamInfo<VersionCase> &row) { return std::string(row.param.name); });

ArgumentosCarga distinctArguments() {
    // All these texts differ, so an argument stored in the wrong field fails a comparison instead
    // of passing by chance.
    ArgumentosCarga arguments;
    arguments.TipoConexion = QStringLiteral("DCOM");
    arguments.DatoLogin1 = QStringLiteral("login1");
    arguments.ServidorAplicacion = QStringLiteral("SRV01");
    arguments.CodigoUsuario = QStringLiteral("USR7");
    arguments.DatoLogin3 = QStringLiteral("login3");
    arguments.EmpresaTipoUsuario = QStringLiteral("12DSS");
    arguments.FiltroRegistros = QStringLiteral("x \"AND COD_EMPR = 3\"");
    arguments.VersionFecha = QStringLiteral("7.2.1;12/03/2014 10:15:00");
    return arguments;
}

TEST(ContextoSesionTest, LoadArgumentsFillTheirFieldsAndTheServerIdentifiers) {
    ContextoSesion contexto;
    contexto.AsignarArgumentosCarga(distinctArguments());

    EXPECT_EQ(contexto.TipoConexion, QStringLiteral("DCOM"));
    EXPECT_EQ(contexto.DatoLogin1, QStringLiteral("login1"));
    EXPECT_EQ(contexto.ServidorAplicacion, QStringLiteral("SRV01"));
    EXPECT_EQ(contexto.CodigoUsuario, QStringLiteral("USR7"));
    EXPECT_EQ(contexto.DatoLogin3, QStringLiteral("login3"));
    EXPECT_EQ(contexto.EmpresaTipoUsuario, QStringLiteral("12DSS"));
    EXPECT_EQ(contexto.FiltroRegistros, QStringLiteral("AND COD_EMPR = 3"));
    EXPECT_EQ(contexto.VersionCliente, QStringLiteral("7.2.1"));
    EXPECT_EQ(contexto.FechaCliente, QStringLiteral("12/03/2014 10:15:00"));

    // No argument carries these five values. They are fixed texts, so changing one in the module
    // means changing it here too.
    EXPECT_EQ(contexto.GuidServidorDcom, QStringLiteral("{5548CBC8-FCAC-4A70-ABC7-E8C510E365B1}"));
    EXPECT_EQ(contexto.NombreServidorDcom, QStringLiteral("ZVaZeduv.ZVaZeduvDmr"));
    EXPECT_EQ(contexto.GuidServidorNet, QStringLiteral("{C661A159-E85F-4E5C-9BEA-E54EB3038E77}"));
    EXPECT_EQ(contexto.NombreServidorNet, QStringLiteral("ZVaZeduvBD.ZVaZeduv"));
    EXPECT_EQ(contexto.TokenPublicoServidorNet, QStringLiteral("9b3c81f60dd4a7c2"));
}

TEST(ContextoSesionTest, FilterOfBlanksAndControlCharactersIsStoredUnchanged) {
    for (const QString &filter : {QStringLiteral("   "), QStringLiteral(" \t\r\n ")}) {
        ArgumentosCarga arguments = distinctArguments();
        arguments.FiltroRegistros = filter;
        ContextoSesion contexto;
        contexto.AsignarArgumentosCarga(arguments);
        EXPECT_EQ(contexto.FiltroRegistros, filter);
    }
}

TEST(ContextoSesionTest, HostWindowBecomesTheOwnerOfTheApplication) {
    QWidget host;
    ArgumentosCarga arguments = distinctArguments();
    // Asking for winId() makes Qt create the native window, which gives the handle a widget to be
    // traced back to.
    arguments.VentanaHost = host.winId();
    ContextoSesion contexto;
    contexto.AsignarArgumentosCarga(arguments);
    EXPECT_EQ(contexto.VentanaHost, host.winId());
    EXPECT_EQ(quenza::Application::instance().ownerWindow(), &host);

    // A zero handle must remove the owner set above. The host widget dies with this test while the
    // Application instance lives on.
    arguments.VentanaHost = 0;
    contexto.AsignarArgumentosCarga(arguments);
    EXPECT_EQ(quenza::Application::instance().ownerWindow(), nullptr);
}

} // namespace
