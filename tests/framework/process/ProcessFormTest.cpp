// The process window on the real application server, reached in process, as the module's main
// window shows itself at load.

#include "controls/ZDBQBE.h"
#include "controls/ZsCmCod.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "framework/UGnProce.h"
#include "module/VEvUvada.h"
#include "platform/Application.h"
#include "platform/LibraryLoader.h"
#include "platform/UserRegistry.h"
#include "suite/ZOpParams.h"
#include "support/ScriptedPrompts.h"
#include "support/TestEnvironment.h"
#include "support/appserver/ModuleServer.h"

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace quenza;
using quenza::test::ModuleServer;
using quenza::test::ScriptedPrompts;

namespace {

// Sign-on values that mostrar copies into the load arguments. The defaults sign on without errors,
// so a test changes just the field it is about. empresaTipoUsuario packs three things: "1CSS" is
// company 1, user type C and permission letters SS.
struct Sesion {
    QString usuario = QStringLiteral("ANA");
    QString clave = QStringLiteral("clave-ana");
    QString empresaTipoUsuario = QStringLiteral("1CSS");
    QString tipoConexion = QStringLiteral("NET");
};

// Fixture that pairs one server with at most one window at a time. Tests adjust the server's
// tables first, then call mostrar, and judge the outcome by the window's controls, the shown
// errors, the scripted prompts and the application's terminating flag.
class ProcessFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Application is a single shared object, and some tests end with its terminating flag set,
        // so the flag is cleared before and after each test.
        Application::instance().resetTerminate();
        Application::instance().setErrorHandler({});
        // Any prompt a test does not script fails that test instead of opening a real dialog.
        strictPrompts.emplace(unexpectedPrompts);
        // The list of shown errors can already hold entries from earlier tests. Its length now
        // marks where this test's own errors begin.
        erroresAntes = test::shownErrors().size();
    }

    void TearDown() override {
        // The window goes first, while the server and the strict prompts it may still need exist.
        form.reset();
        Application::instance().setErrorHandler({});
        Application::instance().resetTerminate();
    }

    // Fills the session context as the load does and shows a process window.
    TFrmFormaProcesos &mostrar(const Sesion &sesion) {
        ArgumentosCarga argumentos;
        argumentos.TipoConexion = sesion.tipoConexion;
        argumentos.DatoLogin1 = ModuleServer::Profile;
        argumentos.CodigoUsuario = sesion.usuario;
        argumentos.DatoLogin3 = sesion.clave;
        argumentos.EmpresaTipoUsuario = sesion.empresaTipoUsuario;
        argumentos.VersionFecha = QStringLiteral("7.2.1;12/03/2014 10:15:00");
        ContextoSesion &contexto = ContextoSesion::instancia();
        // The context is shared too. It is emptied before the arguments are assigned, because the
        // other order would wipe them.
        contexto = ContextoSesion();
        contexto.AsignarArgumentosCarga(argumentos);
        contexto.CodigoPrograma = QStringLiteral("ZVaZeduv");
        // The new window is built before the assignment destroys an old one, so a test that calls
        // mostrar in a loop resets form between cases.
        form = std::make_unique<TFrmFormaProcesos>();
        form->show();
        // The reference holds until form is reset or mostrar is called again.
        return *form;
    }

    // The errors this test showed, and their texts one a line.
    QList<test::ShownError> nuevosErrores() const { return test::shownErrors().mid(erroresAntes); }
    QString erroresMostrados() const {
        QStringList textos;
        for (const test::ShownError &error : nuevosErrores())
            textos.append(QStringLiteral("[%1] %2").arg(error.kind, error.message));
        return textos.join(QLatin1Char('\n'));
    }

    // Members are destroyed in reverse order: the window before the server, and strictPrompts
    // before the unexpectedPrompts it was built from.
    ModuleServer server;
    qsizetype erroresAntes = 0;
    ScriptedPrompts unexpectedPrompts;
    std::optional<ScopedPrompts> strictPrompts;
    std::unique_ptr<TFrmFormaProcesos> form;
};

} // namespace

TEST_F(ProcessFormTest, ValidSignOnFillsTheSelectorAndSelectsTheCompany) {
    // An empty script of the test's own makes it possible to assert below that no prompt appeared.
    ScriptedPrompts script;
    ScopedPrompts installed(script);
    TFrmFormaProcesos &ventana = mostrar({});
    EXPECT_TRUE(nuevosErrores().isEmpty()) << erroresMostrados().toStdString();
    EXPECT_TRUE(script.shown().isEmpty());
    // Codes and names are parallel lists, so index 0 is company "1", the one named in the default
    // "1CSS". The comma in "EMPRESA, DOS" must not split that name into two items.
    EXPECT_EQ(ventana.cmbEmpresa->Codigos(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(ventana.cmbEmpresa->Items(),
              (QStringList{QStringLiteral("EMPRESA UNO"), QStringLiteral("EMPRESA, DOS")}));
    EXPECT_EQ(ventana.cmbEmpresa->currentIndex(), 0);
    EXPECT_EQ(Application::instance().tag(), 1);
    EXPECT_EQ(ventana.pnlPrograma->text(), QStringLiteral("ZVaZeduv"));
    EXPECT_TRUE(ventana.pnlUsuario->text().endsWith(QStringLiteral(":ANA")));
    EXPECT_TRUE(ventana.BitBtnAcepta->isEnabled());
    EXPECT_TRUE(ventana.CdsGnEmpre->active());
    EXPECT_EQ(ventana.CdsGnEmpre->fieldByName(QStringLiteral("NOM_EMPR")).asString().trimmed(),
              QStringLiteral("EMPRESA UNO"));
    EXPECT_TRUE(
        ventana.MnMnuPrincipal->actions().at(2)->text().startsWith(QStringLiteral("    Motor :SQLITE  Base: ")));
    EXPECT_FALSE(Application::instance().terminating());
    script.expectUsedUp();
    // The size is fixed so that the saved picture has the same dimensions on each run. The picture
    // is not compared with anything.
    ventana.resize(760, 560);
    ventana.grab().save(test::buildDir() + QStringLiteral("/screenshot-process-form.png"));
}

TEST_F(ProcessFormTest, StartingCompanyNotAmongTheUsersCompaniesSelectsTheFirst) {
    // Company 9 is added to the company table but not assigned to ANA in gn_uempr, so it exists
    // without being one of hers. "9CSS" then asks for it, and the window must fall back to index
    // 0, company "1".
    server.run(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR) "
                              "VALUES (9, 'NUEVE', 'EMPRESA NUEVE', 1, 57)"));
    Sesion sesion;
    sesion.empresaTipoUsuario = QStringLiteral("9CSS");
    TFrmFormaProcesos &ventana = mostrar(sesion);
    EXPECT_EQ(ventana.cmbEmpresa->currentIndex(), 0) << erroresMostrados().toStdString();
    EXPECT_EQ(ContextoSesion::instancia().EmpresaActual, QStringLiteral("1"));
}

// No local script is installed here, so the fixture's strict one applies: these failures must
// arrive as shown errors, and a message box would fail the test.
TEST_F(ProcessFormTest, ErrorsAtStartReachTheErrorDisplay) {
    struct Caso {
        const char *nombre;
        Sesion sesion;
        const char *textoEsperado;
    };
    Sesion tipoInvalido;
    // Company 1 with type X and no permission letters.
    tipoInvalido.empresaTipoUsuario = QStringLiteral("1X");
    Sesion claveErrada;
    claveErrada.clave = QStringLiteral("otra");
    Sesion sinCredencial; // the server cannot confirm a sign-on without credential (result 2)
    sinCredencial.clave.clear();
    const Caso casos[] = {
        {"user type", tipoInvalido, "Tipo de Usuario Inválido"},
        {"wrong password", claveErrada, "Error al iniciar sesión: Usuario o contraseña no válidos."},
        {"no hand-over marker", sinCredencial,
         "No ha ejecutado el programa a través del Menú QUENZA HCM o el tiempo de sesión ha sido superado."},
    };
    for (const Caso &caso : casos) {
        // Errors pile up across the cases, so each case counts from here and must add exactly one.
        // The ASSERT also keeps constLast off an empty list.
        const qsizetype antes = nuevosErrores().size();
        mostrar(caso.sesion);
        const QList<test::ShownError> errores = nuevosErrores();
        ASSERT_EQ(errores.size(), antes + 1) << caso.nombre << ": " << erroresMostrados().toStdString();
        EXPECT_EQ(errores.constLast().message, QString::fromUtf8(caso.textoEsperado)) << caso.nombre;
        form.reset();
    }
}

// Same missing credential as the "no hand-over marker" case above, but with a marker in the user
// registry. The load then gets past the marker check, and the server's refusal comes as a message
// box instead of a shown error.
TEST_F(ProcessFormTest, HandOverMarkerAcceptsASignOnTheServerCannotConfirm) {
    UserRegistry registro;
    ASSERT_TRUE(registro.openKey(QStringLiteral("CoSymUndoAsq"), true));
    registro.writeString(QStringLiteral("CusVerK"), QStringLiteral("menu-marker"));
    registro.closeKey();
    ScriptedPrompts script;
    script.answerMessageBox(PromptButton::Ok, QStringLiteral("QuenzA"));
    ScopedPrompts installed(script);
    Sesion sesion;
    sesion.clave.clear();
    mostrar(sesion);
    EXPECT_TRUE(nuevosErrores().isEmpty()) << erroresMostrados().toStdString();
    script.expectUsedUp(); // the server's refusal message, past the marker check
    ASSERT_TRUE(registro.openKey(QStringLiteral("CoSymUndoAsq"), false));
    EXPECT_EQ(registro.readString(QStringLiteral("CusVerK")), QString()) << "the marker is consumed";
}

TEST_F(ProcessFormTest, AccessRefusedByTheServerEndsTheModule) {
    ScriptedPrompts script;
    // A fragment is enough to match the prompt. The full text, with its heading and the user's
    // code, is compared further down.
    script.answerMessageBox(PromptButton::Ok, QStringLiteral("no tiene permisos para la(s) empresa(s) del sistema."));
    ScopedPrompts installed(script);
    Sesion sesion;
    // This user signs on with a valid password of its own, so the refusal concerns company
    // permissions and not the sign-on.
    sesion.usuario = QStringLiteral("NOPERM");
    sesion.clave = QStringLiteral("clave-noperm");
    TFrmFormaProcesos &ventana = mostrar(sesion);
    script.expectUsedUp();
    ASSERT_FALSE(script.shown().isEmpty());
    EXPECT_EQ(script.shown().constLast().text,
              QStringLiteral("QuenzA\rEl usuario NOPERM no tiene permisos para la(s) empresa(s) del sistema."));
    EXPECT_EQ(script.shown().constLast().caption, ventana.TituloForma());
    EXPECT_EQ(ventana.cmbEmpresa->count(), 0);
    EXPECT_TRUE(Application::instance().terminating());
}

TEST_F(ProcessFormTest, MissingUserCodeEndsTheModule) {
    // The suite's menu left its marker, so the unconfirmed sign-on goes on to the answer check.
    quenza::Library parametros = quenza::Library::load(QStringLiteral("ZOpParams.dll"));
    parametros.resolve<ZOpSetParamsFunction>("SetParams")(u"menu-marker");
    ScriptedPrompts script;
    script.answerMessageBox(PromptButton::Ok, QStringLiteral("No Existe Usuario de Conexión a QuenzA!!"));
    ScopedPrompts installed(script);
    Sesion sesion;
    // Only the user code is empty; the password keeps its default.
    sesion.usuario.clear();
    mostrar(sesion);
    script.expectUsedUp();
    EXPECT_TRUE(Application::instance().terminating());
}

TEST_F(ProcessFormTest, PermissionLettersEnableAndDisableAcceptAndSelection) {
    const struct {
        const char *letras;
        bool habilitado;
    } casos[] = {{"1CSS", true}, {"1CNN", false}};
    for (const auto &caso : casos) {
        // Skips the company digit: "1CSS" gives "CSS", which splits into type "C" and permissions
        // "SS".
        const QString letras = QString::fromLatin1(caso.letras + 1); // type and permission letters
        // The stored row and the load argument get the same letters, so the two sources agree
        // whichever one the window reads.
        server.run(QStringLiteral("UPDATE gn_uempr SET TIP_USUA = '%1', PER_USUA = '%2' WHERE COD_USUA = 'ANA' AND "
                                  "COD_EMPR = 1")
                       .arg(letras.left(1), letras.mid(1)));
        Sesion sesion;
        sesion.empresaTipoUsuario = QString::fromLatin1(caso.letras);
        TFrmFormaProcesos &ventana = mostrar(sesion);
        EXPECT_EQ(ventana.BitBtnAcepta->isEnabled(), caso.habilitado)
            << caso.letras << erroresMostrados().toStdString();
        EXPECT_EQ(ventana.ZSDBQbe1->isEnabled(), caso.habilitado) << caso.letras;
        // Closes this case's window before the next case changes the row and the session context.
        form.reset();
    }
}
