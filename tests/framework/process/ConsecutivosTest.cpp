// Consecutive document numbers read and advanced by a signed-on process window on the real
// application server: permanent, per-year and per-month counters, maximums and missing rows.

#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "framework/UGnProce.h"
#include "module/VEvUvada.h"
#include "platform/Application.h"
#include "support/ScriptedPrompts.h"
#include "support/TestEnvironment.h"
#include "support/appserver/ModuleServer.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

using namespace quenza;
using quenza::test::ModuleServer;
using quenza::test::ScriptedPrompts;

namespace {

// Selects month 12 and year 2026 in gn_perco; the rows for November and for 2025 are there to show
// that they stay untouched.
const QDateTime Fecha(QDate(2026, 12, 15), QTime(10, 30));

// A new fixture is made for each test, so every test starts from the counter values inserted in
// SetUp.
class ConsecutivosTest : public ::testing::Test {
protected:
    // Documents 10 to 17 point to counters 1 to 8 through COD_CONS. With PER_CONS P the value
    // lives in gn_conse; with A or M it lives in gn_perco by year and month, where yearly rows use
    // month 0. A MAX_CONS of 0 sets no limit. Only document 10 has CON_LINE N, and document 16
    // points to counter 7, which has no row.
    void SetUp() override {
        Application::instance().resetTerminate();
        // Company 1: one document per kind of counter.
        for (const char *fila : {
                 "INSERT INTO gn_docum (COD_EMPR, COD_DOCU, CON_LINE, COD_CONS) VALUES (1, 10, 'N', 1)",
                 "INSERT INTO gn_conse (COD_EMPR, COD_CONS, PER_CONS, NUM_CONS) VALUES (1, 1, 'P', 5)",
                 "INSERT INTO gn_docum (COD_EMPR, COD_DOCU, CON_LINE, COD_CONS) VALUES (1, 11, 'S', 2)",
                 "INSERT INTO gn_conse (COD_EMPR, COD_CONS, PER_CONS, NUM_CONS) VALUES (1, 2, 'P', 7)",
                 "INSERT INTO gn_docum (COD_EMPR, COD_DOCU, CON_LINE, COD_CONS) VALUES (1, 12, 'S', 3)",
                 "INSERT INTO gn_conse (COD_EMPR, COD_CONS, PER_CONS, NUM_CONS) VALUES (1, 3, 'M', 0)",
                 "INSERT INTO gn_perco (COD_EMPR, COD_CONS, ANO_PERI, MES_PERI, NUM_CONS, MAX_CONS) "
                 "VALUES (1, 3, 2026, 11, 40, 0)",
                 "INSERT INTO gn_docum (COD_EMPR, COD_DOCU, CON_LINE, COD_CONS) VALUES (1, 13, 'S', 4)",
                 "INSERT INTO gn_conse (COD_EMPR, COD_CONS, PER_CONS, NUM_CONS) VALUES (1, 4, 'A', 0)",
                 "INSERT INTO gn_perco (COD_EMPR, COD_CONS, ANO_PERI, MES_PERI, NUM_CONS, MAX_CONS) "
                 "VALUES (1, 4, 2026, 0, 10, 10)",
                 "INSERT INTO gn_docum (COD_EMPR, COD_DOCU, CON_LINE, COD_CONS) VALUES (1, 14, 'S', 5)",
                 "INSERT INTO gn_conse (COD_EMPR, COD_CONS, PER_CONS, NUM_CONS) VALUES (1, 5, 'A', 0)",
                 "INSERT INTO gn_perco (COD_EMPR, COD_CONS, ANO_PERI, MES_PERI, NUM_CONS, MAX_CONS) "
                 "VALUES (1, 5, 2026, 0, 70000, 0)",
                 "INSERT INTO gn_docum (COD_EMPR, COD_DOCU, CON_LINE, COD_CONS) VALUES (1, 15, 'S', 6)",
                 "INSERT INTO gn_conse (COD_EMPR, COD_CONS, PER_CONS, NUM_CONS) VALUES (1, 6, 'm', 0)",
                 "INSERT INTO gn_perco (COD_EMPR, COD_CONS, ANO_PERI, MES_PERI, NUM_CONS, MAX_CONS) "
                 "VALUES (1, 6, 2026, 12, 3, 9)",
                 "INSERT INTO gn_docum (COD_EMPR, COD_DOCU, CON_LINE, COD_CONS) VALUES (1, 16, 'S', 7)",
                 "INSERT INTO gn_docum (COD_EMPR, COD_DOCU, CON_LINE, COD_CONS) VALUES (1, 17, 'S', 8)",
                 "INSERT INTO gn_conse (COD_EMPR, COD_CONS, PER_CONS, NUM_CONS) VALUES (1, 8, 'M', 0)",
                 "INSERT INTO gn_perco (COD_EMPR, COD_CONS, ANO_PERI, MES_PERI, NUM_CONS, MAX_CONS) "
                 "VALUES (1, 8, 2026, 12, 4, 6)",
                 "INSERT INTO gn_perco (COD_EMPR, COD_CONS, ANO_PERI, MES_PERI, NUM_CONS, MAX_CONS) "
                 "VALUES (1, 8, 2025, 12, 1, 6)",
             })
            server.run(QString::fromLatin1(fila));

        ArgumentosCarga argumentos;
        argumentos.TipoConexion = QStringLiteral("NET");
        argumentos.DatoLogin1 = ModuleServer::Profile;
        argumentos.CodigoUsuario = QStringLiteral("ANA");
        argumentos.DatoLogin3 = QStringLiteral("clave-ana");
        // Company number and user letters in one text: company 1, type C, then the two letters S
        // S.
        argumentos.EmpresaTipoUsuario = QStringLiteral("1CSS");
        argumentos.VersionFecha = QStringLiteral("7.2.1;12/03/2014 10:15:00");
        ContextoSesion &contexto = ContextoSesion::instancia();
        // The context is shared by the whole process and contexto is a reference to it, so this
        // assignment wipes what an earlier test left. It has to come before the arguments are
        // assigned and before the window is built.
        contexto = ContextoSesion();
        contexto.AsignarArgumentosCarga(argumentos);
        contexto.CodigoPrograma = QStringLiteral("ZVaZeduv");
        ventana = std::make_unique<TFrmFormaProcesos>();
        ventana->show();
        // Errors raised while the window opens are collected rather than thrown, so they are
        // looked up here. The last one is read only when the assertion fails, and then the list is
        // not empty.
        ASSERT_TRUE(test::shownErrors().isEmpty()) << test::shownErrors().constLast().message.toStdString();
        ASSERT_TRUE(ventana->DCOMCnction->Connected());
    }

    void TearDown() override {
        // The window goes first, so that anything its closing sets on the application is cleared
        // by the reset after it.
        ventana.reset();
        Application::instance().resetTerminate();
    }

    // num_cons of a counter row straight from the database: gn_conse when `mes` < 0, else gn_perco.
    qint64 valorGuardado(int consecutivo, int ano = 0, int mes = -1) const {
        // Returned when no row matches; it differs from the seeded values and from the codes -1,
        // -2 and -3 that the window returns.
        qint64 valor = -100;
        {
            // A connection name of its own keeps this direct access apart from any default
            // connection.
            QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("consecutivos"));
            base.setDatabaseName(server.databaseFile());
            // EXPECT is used because ASSERT can only return from a void function.
            EXPECT_TRUE(base.open());
            QSqlQuery consulta(base);
            // The test is for a negative month, since 0 is a real value: yearly counters are
            // stored under month 0, as in valorGuardado(4, 2026, 0).
            if (mes < 0)
                consulta.prepare(QStringLiteral("SELECT NUM_CONS FROM gn_conse WHERE COD_EMPR = 1 AND COD_CONS = ?"));
            else
                consulta.prepare(QStringLiteral("SELECT NUM_CONS FROM gn_perco WHERE COD_EMPR = 1 AND COD_CONS = ? "
                                                "AND ANO_PERI = ? AND MES_PERI = ?"));
            // Values are bound in the order of the question marks: counter, then year and month
            // for gn_perco.
            consulta.addBindValue(consecutivo);
            if (mes >= 0) {
                consulta.addBindValue(ano);
                consulta.addBindValue(mes);
            }
            EXPECT_TRUE(consulta.exec());
            if (consulta.next())
                valor = consulta.value(0).toLongLong();
        }
        // Qt requires that no database or query object still uses the connection when it is
        // removed, which is why both live in the inner block and the result is carried out in
        // valor.
        QSqlDatabase::removeDatabase(QStringLiteral("consecutivos"));
        return valor;
    }

    // The order matters for destruction, which runs backwards: the window goes before the prompts
    // and the server it uses, and instalados goes before the sinDialogos object it refers to.
    ModuleServer server;
    ScriptedPrompts sinDialogos;
    ScopedPrompts instalados{sinDialogos};
    std::unique_ptr<TFrmFormaProcesos> ventana;
};

} // namespace

TEST_F(ConsecutivosTest, DocumentNotNumberedOnlineReadsZeroAndNeedsNoAdvance) {
    // CON_LINE is N, so the stored 5 of counter 1 is neither returned nor changed, and the advance
    // still reports success.
    EXPECT_EQ(ventana->Leer_Consecutivo(1, 10, Fecha), 0);
    EXPECT_TRUE(ventana->Actualizar_Consecutivo(1, 10, Fecha));
    EXPECT_EQ(valorGuardado(1), 5) << "nothing is updated";
}

TEST_F(ConsecutivosTest, PermanentCounterReadsAndAdvancesItsOneValue) {
    // The stored value moves from 7 to 8 at the first read, and the window holds the 7. The second
    // read repeats it without touching the row, the advance marks it as used without adding again,
    // and only then does a read give 8.
    EXPECT_EQ(ventana->Leer_Consecutivo(1, 11, Fecha), 7);
    EXPECT_TRUE(ventana->CdsTemporal->active()) << "the read leaves its query open";
    EXPECT_EQ(valorGuardado(2), 8) << "the read takes the value for this window";
    EXPECT_EQ(ventana->Leer_Consecutivo(1, 11, Fecha), 7) << "until it is used, the window keeps its value";
    EXPECT_TRUE(ventana->Actualizar_Consecutivo(1, 11, Fecha));
    EXPECT_EQ(valorGuardado(2), 8);
    EXPECT_EQ(ventana->Leer_Consecutivo(1, 11, Fecha), 8);
}

TEST_F(ConsecutivosTest, MonthlyCounterWithoutARowForTheMonthReadsMinusThreeAndFailsToAdvance) {
    // Counter 3 has a row for November alone and the date is in December. The read does not fall
    // back to the earlier month, and the advance creates no row.
    EXPECT_EQ(ventana->Leer_Consecutivo(1, 12, Fecha), -3);
    EXPECT_FALSE(ventana->Actualizar_Consecutivo(1, 12, Fecha)) << "no row was advanced";
    EXPECT_EQ(valorGuardado(3, 2026, 11), 40) << "another month's value is left alone";
}

TEST_F(ConsecutivosTest, MonthlyCounterAdvancesOnlyTheMonthOfTheDate) {
    // Counter 8 has two December rows, so the year has to take part in the selection: 2026 goes
    // from 4 to 5 and 2025 stays at 1.
    EXPECT_EQ(ventana->Leer_Consecutivo(1, 17, Fecha), 4);
    EXPECT_TRUE(ventana->Actualizar_Consecutivo(1, 17, Fecha));
    EXPECT_EQ(valorGuardado(8, 2026, 12), 5);
    EXPECT_EQ(valorGuardado(8, 2025, 12), 1);
}

TEST_F(ConsecutivosTest, YearlyCounterAtItsMaximumMovesOnePastItAndThenStops) {
    // The maximum is inclusive: 10 of 10 can still be read and used. The advance then stores 11,
    // which is above the limit, so the next read gives -2 and the row no longer moves. A year
    // without a row gives -3, so callers can tell an exhausted counter from a missing one.
    EXPECT_EQ(ventana->Leer_Consecutivo(1, 13, Fecha), 10);
    EXPECT_TRUE(ventana->Actualizar_Consecutivo(1, 13, Fecha));
    EXPECT_EQ(valorGuardado(4, 2026, 0), 11);
    EXPECT_EQ(ventana->Leer_Consecutivo(1, 13, Fecha), -2);
    EXPECT_FALSE(ventana->Actualizar_Consecutivo(1, 13, Fecha)) << "past its maximum the counter cannot advance";
    EXPECT_EQ(valorGuardado(4, 2026, 0), 11);
    EXPECT_EQ(ventana->Leer_Consecutivo(1, 13, QDateTime(QDate(2027, 1, 2), QTime(8, 0))), -3) << "no value for 2027";
}

TEST_F(ConsecutivosTest, YearlyCounterWithoutMaximumAdvancesWhateverItsValue) {
    // With MAX_CONS 0 the value is not compared with a limit. 70000 is also too large for 16 bits,
    // so a narrower type on the way would change it.
    EXPECT_EQ(ventana->Leer_Consecutivo(1, 14, Fecha), 70000);
    EXPECT_TRUE(ventana->Actualizar_Consecutivo(1, 14, Fecha));
    EXPECT_EQ(valorGuardado(5, 2026, 0), 70001);
    // No value is held at this point, so this advance works on the row itself and takes it from
    // 70001 to 70002.
    EXPECT_TRUE(ventana->Actualizar_Consecutivo(1, 14, Fecha)) << "an advance without a read advances too";
    EXPECT_EQ(valorGuardado(5, 2026, 0), 70002);
}

TEST_F(ConsecutivosTest, LowerCasePeriodKindIsMonthlyForTheAdvanceOnly) {
    // The row for December 2026 exists with value 3 under kind "m". The read does not find it and
    // gives -3, while the advance treats the kind as monthly and stores 4. Changing how either one
    // compares the letter changes this result.
    EXPECT_EQ(ventana->Leer_Consecutivo(1, 15, Fecha), -3);
    EXPECT_TRUE(ventana->Actualizar_Consecutivo(1, 15, Fecha));
    EXPECT_EQ(valorGuardado(6, 2026, 12), 4);
}

TEST_F(ConsecutivosTest, MissingDocumentCompanyOrCounterIsRefused) {
    // A failed document lookup reads -1, and document 11 fails for company 5 because it belongs to
    // company 1. A document that is found but whose counter has no row reads -3. The advance
    // answers false in all three cases, so only the read tells them apart.
    const struct {
        const char *caso;
        quint16 empresa;
        quint16 documento;
        int lectura;
    } casos[] = {
        {"unknown document", 1, 99, -1},
        {"unknown company", 5, 11, -1},
        {"document without counter row", 1, 16, -3},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(ventana->Leer_Consecutivo(c.empresa, c.documento, Fecha), c.lectura) << c.caso;
        EXPECT_FALSE(ventana->Actualizar_Consecutivo(c.empresa, c.documento, Fecha)) << c.caso;
    }
}
