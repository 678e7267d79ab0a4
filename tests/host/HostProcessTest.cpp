// The quenza-host binary as `./quenza run` and a person start it.

#include "host/TicketIssuer.h"
#include "support/TestEnvironment.h"
#include "support/appserver/ModuleServer.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using quenza::host::SessionTexts;

class HostProcessTest : public testing::Test {
protected:
    // The host on the in-process server, signed on as ANA with `credential` to the company and
    // rights `companyUserType` names.
    QStringList signedOnArguments(const QString &credential, const QString &companyUserType = QStringLiteral("1CSS")) const {
        return {QStringLiteral("--module"),     quenza::test::builtLibrary(QStringLiteral("libZVaZeduv.so")),
                QStringLiteral("--connection-kind"), QStringLiteral("NET"),
                QStringLiteral("--login-data1"),     quenza::test::ModuleServer::Profile,
                QStringLiteral("--user-code"),       QStringLiteral("ANA"),
                QStringLiteral("--login-data3"),     credential,
                QStringLiteral("--company-user-type"), companyUserType,
                QStringLiteral("--version"),         QStringLiteral("1.0.0;22/12/2026 10:00:00"),
                QStringLiteral("--screenshot"),      folder.filePath(QStringLiteral("shot.png"))};
    }

    QString ticket() const {
        SessionTexts texts;
        texts.tipoConexion = QStringLiteral("NET");
        texts.datoLogin1 = quenza::test::ModuleServer::Profile;
        return quenza::host::issueTicket(texts, QStringLiteral("ANA"), QStringLiteral("clave-ana")).ticket;
    }

    void start(const QStringList &arguments) {
        // As a person starts it: --quit-after-screenshot alone makes the run unattended.
        QProcessEnvironment environment = host.processEnvironment().isEmpty() ? QProcessEnvironment::systemEnvironment()
                                                                              : host.processEnvironment();
        environment.remove(QStringLiteral("QUENZA_UNATTENDED"));
        host.setProcessEnvironment(environment);
        host.start(quenza::test::builtBinary(QStringLiteral("quenza-host")), arguments);
        ASSERT_TRUE(host.waitForStarted(30000)) << host.errorString().toStdString();
    }

    std::string output() {
        const QByteArray text = host.readAllStandardOutput() + host.readAllStandardError();
        return text.toStdString();
    }

    quenza::test::ModuleServer server;
    QTemporaryDir folder;
    QProcess host;
};

TEST_F(HostProcessTest, HelpNeedsNoDisplay) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    host.setProcessEnvironment(environment);
    start({QStringLiteral("--help")});
    ASSERT_TRUE(host.waitForFinished(30000));
    const std::string text = output();
    EXPECT_EQ(host.exitCode(), 0) << text;
    EXPECT_NE(text.find("--company-user-type"), std::string::npos) << text;
}

// An unattended run that only shows errors must not pass for a working one.
TEST_F(HostProcessTest, AHeadlessRunFailsWhenTheModuleReportsAnError) {
    server.seedTransferSettings();
    // No company number: the module's sign-on fails while its window comes up. Company 2 has no
    // transfer settings: the window says what the administrator runs.
    // A credential that is no ticket: the module's message box is answered as closed.
    struct Case {
        QString credential;
        const char *companyUserType;
        const char *reason;
    };
    for (const Case &failing : {Case{ticket(), "CSS", "is not a valid integer value"},
                                Case{ticket(), "2DNN", "quenza-appserver set-transfer 2 "},
                                Case{QStringLiteral("QT1.not-a-ticket"), "1CSS", "el tiquete no es válido"}}) {
        SCOPED_TRACE(failing.reason);
        start(signedOnArguments(failing.credential, QLatin1String(failing.companyUserType))
              << QStringLiteral("--quit-after-screenshot"));
        ASSERT_TRUE(host.waitForFinished(120000));
        const std::string text = output();
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << text;
        EXPECT_EQ(host.exitCode(), 1) << text;
        EXPECT_NE(text.find(failing.reason), std::string::npos) << text;
        EXPECT_NE(text.find("the module reported"), std::string::npos) << text;
    }

    start(signedOnArguments(ticket()) << QStringLiteral("--quit-after-screenshot"));
    ASSERT_TRUE(host.waitForFinished(120000));
    const std::string good = output();
    EXPECT_EQ(host.exitCode(), 0) << good;
    EXPECT_NE(good.find("shot.png"), std::string::npos) << good;
}

class HostStopSignalTest : public HostProcessTest, public testing::WithParamInterface<int> {};

TEST_P(HostStopSignalTest, EndsTheModuleAndExitsNormally) {
    server.seedTransferSettings();
    start(signedOnArguments(ticket()));
    // The screenshot's path is printed once the module's window is up.
    while (!host.canReadLine() && host.state() == QProcess::Running)
        host.waitForReadyRead(1000);
    ASSERT_TRUE(host.canReadLine()) << output();
    ::kill(pid_t(host.processId()), GetParam());
    ASSERT_TRUE(host.waitForFinished(60000));
    const std::string text = output();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << text;
    EXPECT_EQ(host.exitCode(), 0) << text;
    EXPECT_EQ(text.find("AddressSanitizer"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Signals, HostStopSignalTest, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int> &signal) {
                             return std::string(signal.param == SIGINT ? "Interrupt" : "Terminate");
                         });

} // namespace
