// The host's own sign-on: tickets from the application server, the sign-on dialog, the start
// marker it leaves, and the module signed on with a ticket instead of a password.

#include "host/HostWindow.h"
#include "host/SignOnDialog.h"
#include "host/StartMarker.h"
#include "host/TicketIssuer.h"
#include "platform/Application.h"
#include "platform/Errors.h"
#include "support/ScriptedPrompts.h"
#include "support/TestEnvironment.h"
#include "support/appserver/ModuleServer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using quenza::host::SessionTexts;
using quenza::host::SignOnDialog;

// Leaves the user code and datoLogin3 empty, which is the state that still needs a sign-on. Tests
// that load the real module fill in both before the load.
SessionTexts inProcessTexts() {
    SessionTexts texts;
    texts.tipoConexion = QStringLiteral("NET");
    texts.datoLogin1 = quenza::test::ModuleServer::Profile;
    texts.empresaTipoUsuario = QStringLiteral("1CSS");
    texts.versionFecha = QStringLiteral("1.0.0;22/12/2026 10:00:00");
    return texts;
}

// Walks one set of texts through the cases in turn: nothing given, a ticket with a user code of
// blanks, both given, and a user code without a credential. Only the third can skip the sign-on,
// and blanks count as no user code.
TEST(NeedsSignOnTest, AUserCodeAndACredentialAreBothNeeded) {
    SessionTexts texts;
    EXPECT_TRUE(quenza::host::needsSignOn(texts));
    texts.codigoUsuario = QStringLiteral("  ");
    texts.datoLogin3 = QStringLiteral("QT1.x");
    EXPECT_TRUE(quenza::host::needsSignOn(texts));
    texts.codigoUsuario = QStringLiteral("ANA");
    EXPECT_FALSE(quenza::host::needsSignOn(texts));
    texts.datoLogin3.clear();
    EXPECT_TRUE(quenza::host::needsSignOn(texts));
}

TEST(TicketIssuerTest, TheServerIssuesATicketForTheRightPasswordOnly) {
    quenza::test::ModuleServer server;
    const quenza::host::IssuedTicket issued =
        quenza::host::issueTicket(inProcessTexts(), QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    EXPECT_TRUE(issued.ticket.startsWith(QStringLiteral("QT1."))) << issued.ticket.toStdString();
    EXPECT_FALSE(issued.ticket.contains(QStringLiteral("clave-ana")));
    // The company the host signs ANA on to when it is given none: her rights at the server.
    EXPECT_EQ(issued.companyRights, QStringLiteral("1CSS"));

    // A refusal has to arrive as a quenza::Error. If issueTicket returns normally, FAIL ends the
    // test, and an exception of another type escapes the catch and fails it too.
    try {
        quenza::host::issueTicket(inProcessTexts(), QStringLiteral("ANA"), QStringLiteral("wrong"));
        FAIL() << "a wrong password got a ticket";
    } catch (const quenza::Error &error) {
        // The message has two parts: a fixed prefix naming the user, and then the server's own
        // reason, which is looked for separately because other text may surround it.
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Cannot sign ANA on: ")))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("contraseña no válidos"))) << error.message().toStdString();
    }
}

// Drives the dialog's fields and its OK action the way a person does, without a modal loop.
class SignOnDialogTest : public testing::Test {
protected:
    // Finds the fields by object name, so the dialog has to keep the names EdtUsuario and
    // EdtClave; findChild gives null for an unknown name and the call on it would crash. submit()
    // runs directly, so no event loop is needed.
    void enter(SignOnDialog &dialog, const QString &user, const QString &password) {
        dialog.findChild<QLineEdit *>(QStringLiteral("EdtUsuario"))->setText(user);
        dialog.findChild<QLineEdit *>(QStringLiteral("EdtClave"))->setText(password);
        dialog.submit();
    }
    static QString password(const SignOnDialog &dialog) {
        return dialog.findChild<QLineEdit *>(QStringLiteral("EdtClave"))->text();
    }

    std::vector<QString> asked;
    // Stands in for the server. It records the user before it looks at the password, so refused
    // tries are counted as well, and it builds the ticket from the user name it was handed, which
    // shows in what form the dialog passes that name on.
    SignOnDialog::TicketIssuer issuer = [this](const QString &user, const QString &password) -> QString {
        asked.push_back(user);
        if (password != QLatin1String("clave-ana"))
            throw quenza::Error(QStringLiteral("Usuario o contraseña no válidos."));
        return QStringLiteral("QT1.ticket-of-") + user;
    };
};

// The first try has a user code of blanks and the second an empty password. Each gets its own
// message, and the empty list of asked users proves that the issuer was not called.
TEST_F(SignOnDialogTest, MissingEntriesAreAskedForWithoutCallingTheServer) {
    SignOnDialog dialog(issuer);
    enter(dialog, QStringLiteral("  "), QStringLiteral("clave-ana"));
    EXPECT_EQ(dialog.errorText(), QStringLiteral("Escriba el código de usuario."));
    enter(dialog, QStringLiteral("ana"), QString());
    EXPECT_EQ(dialog.errorText(), QStringLiteral("Escriba la contraseña."));
    EXPECT_TRUE(asked.empty());
    // Rejected is also the result a new QDialog starts with, so this shows that the dialog was not
    // accepted, not that it was closed.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(SignOnDialogTest, ARefusalIsShownAndTheNextTryIsAccepted) {
    SignOnDialog dialog(issuer, QStringLiteral("ana"));
    EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("EdtClave"))->echoMode(), QLineEdit::Password);

    enter(dialog, QStringLiteral("ana"), QStringLiteral("wrong"));
    EXPECT_EQ(dialog.errorText(), QStringLiteral("Usuario o contraseña no válidos."));
    // A refusal empties the password field but leaves the dialog usable, so the second try below
    // runs on the same dialog.
    EXPECT_EQ(password(dialog), QString());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.ticket().isEmpty());

    // The spaces and lower case are deliberate: " ana " has to reach the issuer as "ANA", which
    // then gives the ticket "QT1.ticket-of-ANA".
    enter(dialog, QStringLiteral(" ana "), QStringLiteral("clave-ana"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.user(), QStringLiteral("ANA"));
    EXPECT_EQ(dialog.ticket(), QStringLiteral("QT1.ticket-of-ANA"));
    EXPECT_EQ(password(dialog), QString()); // the password does not outlive the sign-on
    EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("ANA"), QStringLiteral("ANA")}));
}

// A server's reason can be long (an address, a certificate's complaint): the dialog shows all of it.
TEST_F(SignOnDialogTest, ALongRefusalIsWrappedAndShownWhole) {
    const QString reason = QStringLiteral(
        "Cannot sign ANA on: Cannot reach the application server at https://appsrv.example.lan:57140: the server's "
        "certificate is not trusted (self-signed certificate in certificate chain); copy the company's certificate "
        "to /etc/quenza/appserver-ca.pem and set QUENZA_CA_FILE");
    // The return type is spelled out because a body that only throws would be deduced as void and
    // would not fit the issuer's signature.
    SignOnDialog dialog([&](const QString &, const QString &) -> QString { throw quenza::Error(reason); });
    dialog.show();
    // The sizes compared below mean something only after the window has been laid out on screen,
    // so the starting width is taken after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const int widthBefore = dialog.width();
    enter(dialog, QStringLiteral("ana"), QStringLiteral("clave"));
    // Setting the label's text only posts a layout request; the new sizes are there once events
    // have been processed.
    QCoreApplication::processEvents();

    auto *label = dialog.findChild<QLabel *>(QStringLiteral("LblError"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), reason);
    EXPECT_LE(dialog.width(), qMax(widthBefore, 480)); // wrapped, not stretched along one line
    // heightForWidth gives the height the wrapped text needs at the label's present width, so a
    // smaller label would cut off lines. The next check keeps the label's lower edge inside the
    // dialog.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_LE(label->geometry().bottom(), dialog.rect().bottom());
}

class HostSessionTest : public testing::Test {
protected:
    void SetUp() override {
        quenza::Application::instance().setErrorHandler([this](std::exception_ptr) { ++moduleErrors; });
        host.show();
    }

    // Declared before the host, so that they outlive the module.
    quenza::test::ScriptedPrompts prompts;
    // Built from prompts, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    quenza::ScopedPrompts installedPrompts{prompts};
    std::vector<QString> reported;
    int moduleErrors = 0;
    quenza::host::HostWindow host{[this](const QString &message) { reported.push_back(message); }};
};

TEST_F(HostSessionTest, EveryLoadFindsAFreshStartMarkerLeftByTheHost) {
    const QString module = quenza::test::builtLibrary(QStringLiteral("libhost_test_marker_module.so"));
    // Only the start of the marker is compared. With process id 4242 the title has to begin with
    // "quenza-host;4242;", and whatever follows is left open.
    const QString expectedStart = QStringLiteral("quenza-host;%1;").arg(QCoreApplication::applicationPid());
    for (int load = 0; load < 2; ++load) { // the module consumes the marker: the second load needs a new one
        ASSERT_TRUE(host.loadModule(module, {})) << (reported.empty() ? "" : reported.front().toStdString());
        // The marker module shows the marker as its window title and then sets it to an empty
        // text. Without a new marker from the host, the second title would be empty and this check
        // would fail.
        EXPECT_TRUE(host.moduleWindow()->windowTitle().startsWith(expectedStart))
            << host.moduleWindow()->windowTitle().toStdString();
        host.unloadModule();
    }
    EXPECT_TRUE(reported.empty());
}

TEST_F(HostSessionTest, TheModuleSignsOnWithTheTicketAndSelectsTheCompany) {
    quenza::test::ModuleServer server;
    server.seedTransferSettings();
    SessionTexts texts = inProcessTexts();
    texts.codigoUsuario = QStringLiteral("ANA");
    // The server has to be running by now, because the ticket comes from it. The ticket goes into
    // datoLogin3, the field that needsSignOn accepts as the credential, and the password itself is
    // not put into the texts.
    texts.datoLogin3 = quenza::host::issueTicket(texts, texts.codigoUsuario, QStringLiteral("clave-ana")).ticket;

    // The list of shown errors is shared by the tests of one process, so only the entries added
    // after this count belong to this load.
    const qsizetype errorsBefore = quenza::test::shownErrors().size();
    ASSERT_TRUE(host.loadModule(quenza::test::builtLibrary(QStringLiteral("libZVaZeduv.so")), texts));

    const QList<quenza::test::ShownError> errors = quenza::test::shownErrors().mid(errorsBefore);
    EXPECT_TRUE(errors.isEmpty()) << errors.value(0).message.toStdString();
    auto *companies = host.moduleWindow()->findChild<QComboBox *>(QStringLiteral("cmbEmpresa"));
    ASSERT_NE(companies, nullptr);
    EXPECT_EQ(companies->count(), 2);
    // An index of 0 means that the first company is selected; a combo box without a selection
    // reports -1.
    EXPECT_EQ(companies->currentIndex(), 0);
    EXPECT_FALSE(quenza::Application::instance().terminating());
    EXPECT_EQ(moduleErrors, 0);
    host.close();
}

TEST_F(HostSessionTest, AUsedTicketIsRefusedAndTheModuleEnds) {
    quenza::test::ModuleServer server;
    SessionTexts texts = inProcessTexts();
    texts.codigoUsuario = QStringLiteral("ANA");
    texts.datoLogin3 = quenza::host::issueTicket(texts, texts.codigoUsuario, QStringLiteral("clave-ana")).ticket;
    ASSERT_TRUE(host.loadModule(quenza::test::builtLibrary(QStringLiteral("libZVaZeduv.so")), texts));
    // The first load has used the ticket up. The texts are kept as they are, so the second load
    // presents the same ticket again.
    host.unloadModule();

    // The answer has to be scripted before the load, because the refusal is shown while loadModule
    // is still running.
    prompts.answerMessageBox(quenza::PromptButton::Ok, QStringLiteral("el tiquete no es válido o ya expiró"));
    ASSERT_TRUE(host.loadModule(quenza::test::builtLibrary(QStringLiteral("libZVaZeduv.so")), texts));
    prompts.expectUsedUp();
    // The refused sign-on does not make loadModule fail: it returns true with the application
    // marked as terminating. The window still exists at this point, so its company list can be
    // checked and is found empty.
    EXPECT_TRUE(quenza::Application::instance().terminating());
    auto *companies = host.moduleWindow()->findChild<QComboBox *>(QStringLiteral("cmbEmpresa"));
    ASSERT_NE(companies, nullptr);
    EXPECT_EQ(companies->count(), 0);
    host.close();
}

} // namespace
