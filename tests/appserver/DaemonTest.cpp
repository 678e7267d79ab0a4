// The quenza-appserver executable: its admin commands building a database, the daemon serving the
// server object to a remote proxy on a free loopback port, and the class registry entries.

#include "DaemonProcess.h"
#include "ServerFixture.h"

#include "appserver/ClassIds.h"
#include "appserver/ServerObject.h"
#include "platform/Errors.h"
#include "platform/automation/Activation.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/RemoteProxy.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QProcess>

namespace quenza::appserver::test {
namespace {

// Exercises the executable in two ways: tool() runs one command to its end and keeps what it
// printed, while startDaemon() leaves the server running for a proxy. Both pass the fixture's
// configuration file, so the daemon serves the database that the commands have just changed.
class DaemonTest : public ServerFixture {
protected:
    // Runs one command of the tool, feeding `input` to its standard input; returns its exit code.
    int tool(const QStringList &arguments, const QByteArray &input = {}) {
        QProcess process;
        process.start(quenza::test::builtBinary(QStringLiteral("quenza-appserver")),
                      QStringList{arguments} << QStringLiteral("--config") << configFile());
        process.write(input);
        // Closing the channel gives the command an end of file after `input`, so one that reads a
        // password fails on missing input instead of waiting for more.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        // Both texts are replaced on each run, so a check on m_lastError has to follow the command
        // it is about.
        m_lastError = QString::fromUtf8(process.readAllStandardError());
        m_lastOutput = QString::fromUtf8(process.readAllStandardOutput());
        return process.exitCode();
    }

    // Starts the daemon on a free port and returns that port.
    int startDaemon() { return m_daemon.start(configFile()); }

    void TearDown() override {
        // This also suits tests that never started a daemon or have already terminated it, because
        // kill() returns at once when nothing is running.
        m_daemon.kill();
        ServerFixture::TearDown();
    }

    DaemonProcess m_daemon;
    QString m_lastError;
    QString m_lastOutput;
};

TEST_F(DaemonTest, AdminCommandsBuildADatabaseTheServerSignsOnTo) {
    ASSERT_EQ(tool({QStringLiteral("add-company"), QStringLiteral("7"), QStringLiteral("EMPRESA SIETE")}), 0)
        << m_lastError.toStdString();
    // The password arrives on standard input, and its line ending is not part of it: the sign-on
    // below uses "clave-eva" alone. The user added as "eva" is then granted rights and signs on as
    // "EVA".
    ASSERT_EQ(tool({QStringLiteral("add-user"), QStringLiteral("eva"), QStringLiteral("Eva")}, "clave-eva\n"), 0)
        << m_lastError.toStdString();
    ASSERT_EQ(tool({QStringLiteral("grant"), QStringLiteral("EVA"), QStringLiteral("7"), QStringLiteral("ASN")}), 0);
    // A refused grant has to give a nonzero exit code and also name the rejected value in its
    // message.
    EXPECT_NE(tool({QStringLiteral("grant"), QStringLiteral("EVA"), QStringLiteral("7"), QStringLiteral("XSS")}), 0);
    EXPECT_TRUE(m_lastError.contains(QStringLiteral("XSS")));
    // No input is supplied, so passwd must fail. It must also leave the password alone, since the
    // sign-on below still uses the one given to add-user.
    EXPECT_NE(tool({QStringLiteral("passwd"), QStringLiteral("EVA")}), 0);

    automation::RemoteProxy server(ClassicServerClassId, {QStringLiteral("127.0.0.1"), startDaemon(), false});
    signOn(server, QStringLiteral("EVA"), QStringLiteral("clave-eva"), 7);
    const dataset::DataPacket packet = fetch(server, QStringLiteral("DtsPTemporal"),
                                             QStringLiteral("select NOM_EMPR from GN_EMPRE where COD_EMPR = :C"),
                                             {param("C", 7, dataset::FieldType::Integer)});
    ASSERT_EQ(packet.rows.size(), 1);
    EXPECT_EQ(packet.rows.at(0).at(0).toString(), QStringLiteral("EMPRESA SIETE"));
    // The stored credential must not contain the password as plain text.
    EXPECT_FALSE(rawValue(QStringLiteral("select PAS_HASH from AS_CREDE where COD_USUA = 'EVA'"))
                     .toString()
                     .contains(QStringLiteral("clave-eva")));
}

TEST_F(DaemonTest, SeedsADemoCompanyPointingAtItsFoldersAndFtpServer) {
    const QString demo = m_folder + QStringLiteral("/demo");
    ASSERT_EQ(tool({QStringLiteral("seed-demo"), QStringLiteral("--folder"), demo, QStringLiteral("--ftp-port"),
                    QStringLiteral("2222"), QStringLiteral("--service-port"), QStringLiteral("40001")},
                   "clave-demo\n"),
              0)
        << m_lastError.toStdString();
    EXPECT_TRUE(QFileInfo(demo + QStringLiteral("/Espejo")).isDir());
    // The server object runs inside the test on the same configuration, so what the command seeded
    // can be checked without a daemon.
    ServerObject server(config());
    signOn(server, QStringLiteral("DEMO"), QStringLiteral("clave-demo"));
    const dataset::DataPacket cotra = fetch(server, QStringLiteral("DtsPTemporal"),
                                            QStringLiteral("SELECT * FROM NM_COTRA WHERE COD_EMPR = :P_COD_EMPR"),
                                            {param("P_COD_EMPR", 1, dataset::FieldType::SmallInt)});
    ASSERT_EQ(cotra.rows.size(), 1);
    // Finds a value by field name in the single row, because "SELECT *" leaves the column order to
    // the table. The comparison is case-sensitive, and an unknown name gives an invalid QVariant,
    // which fails the expectations below.
    const auto column = [&](const char *name) {
        for (qsizetype i = 0; i < cotra.fields.size(); ++i) {
            if (cotra.fields.at(i).name == QLatin1String(name))
                return cotra.rows.at(0).at(i);
        }
        return QVariant();
    };
    EXPECT_EQ(column("RUT_ESPE").toString(), demo + QStringLiteral("/Espejo"));
    EXPECT_EQ(column("FTP_DRIP").toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(column("FTP_PUER").toInt(), 2222);
    // The company reaches the file-transfer service on the port it was started on.
    const dataset::DataPacket webse = fetch(server, QStringLiteral("DtsPTemporal"),
                                            QStringLiteral("select WES_URLU from Gn_WEBSE where TIP_SERV = 'F'"));
    ASSERT_EQ(webse.rows.size(), 1);
    // trimmed() drops any blanks around the stored text, so only the address itself is compared.
    // Its port is the one given as --service-port.
    EXPECT_EQ(webse.rows.at(0).at(0).toString().trimmed(),
              QStringLiteral("http://127.0.0.1:40001/SFTPServiceManager.svc"));
}

TEST_F(DaemonTest, AddsAProfileThatInitCreatesAndTheSignOnNames) {
    const QString file = m_folder + QStringLiteral("/segunda.db");
    ASSERT_EQ(tool({QStringLiteral("add-profile"), QStringLiteral("SEGUNDA"), QStringLiteral("--database"), file}), 0)
        << m_lastError.toStdString();
    // The refused profile must also leave no trace in the configuration, which is checked after
    // init.
    EXPECT_NE(tool({QStringLiteral("add-profile"), QStringLiteral("MALA"), QStringLiteral("--driver"),
                    QStringLiteral("QODBC")}),
              0);
    // The profile was added as "SEGUNDA" and is named here as "segunda", so the lookup must ignore
    // case. It is init that has to leave the database file in place.
    ASSERT_EQ(tool({QStringLiteral("init"), QStringLiteral("--profile"), QStringLiteral("segunda")}), 0)
        << m_lastError.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(config().profile(QStringLiteral("MALA")).has_value());

    // The first profile's users do not exist in the second database.
    ServerObject server(config());
    QVariantList request = loginRequest(QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    // Element 0 of the request selects the profile. ANA's password is right for the first
    // database, so status 1 shows that the sign-on looked in the second one.
    request[0] = QStringLiteral("SEGUNDA");
    QVariantList arguments{request, QVariant(), QString()};
    EXPECT_EQ(server.invoke(QStringLiteral("ProgramLogin"), arguments).toInt(), 1);
    // Even a refused sign-on reports which database it used, as a bare file name without its
    // folder.
    EXPECT_EQ(arguments.at(1).toList().value(1).toString(), QStringLiteral("segunda.db"));
}

TEST_F(DaemonTest, DaemonRefusesDataToAProxyThatHasNotSignedOn) {
    automation::RemoteProxy server(ClassicServerClassId, {QStringLiteral("127.0.0.1"), startDaemon(), false});
    // Choosing the profile is accepted before any sign-on, but it must not open the data: the
    // fetch that follows has to throw.
    QVariantList choose{QStringLiteral("DCOM"), ProfileName};
    server.invoke(QStringLiteral("Set_Appserver"), choose);
    EXPECT_THROW(fetch(server, QStringLiteral("DtsGnEmpre"), QStringLiteral("select * from GN_EMPRE")), Error);
    QVariantList arguments{loginRequest(QStringLiteral("ANA"), QStringLiteral("mala")), QVariant(), QString()};
    EXPECT_EQ(server.invoke(QStringLiteral("ProgramLogin"), arguments).toInt(), 1);
    // A wrong password still brings back the full list of 16 elements, so a caller can read its
    // positions after a refusal too.
    EXPECT_EQ(arguments.at(1).toList().size(), 16);
}

TEST_F(DaemonTest, RefusesToServeBeyondThisMachineWithoutTls) {
    EXPECT_NE(tool({QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")}), 0);
    EXPECT_TRUE(m_lastError.contains(QStringLiteral("without TLS"))) << m_lastError.toStdString();
}

TEST_F(DaemonTest, StopsCleanlyOnTerminate) {
    ASSERT_GT(startDaemon(), 0);
    ASSERT_TRUE(m_daemon.terminate());
    // A process that simply died from SIGTERM would be reported as CrashExit, so NormalExit with
    // code 0 shows that the daemon handled the signal and returned by itself.
    EXPECT_EQ(m_daemon.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_daemon.process().exitCode(), 0);
}

TEST_F(DaemonTest, RegistersBothServerClasses) {
    const QString registryFile = m_folder + QStringLiteral("/classes.ini");
    // The child process inherits this variable. It is removed before the exit code is asserted,
    // because a failing ASSERT returns at once and would leave it set for later tests.
    qputenv("QUENZA_CLASS_REGISTRY", registryFile.toLocal8Bit());
    const int exitCode = tool({QStringLiteral("register"), QStringLiteral("--port"), QStringLiteral("57999")});
    qunsetenv("QUENZA_CLASS_REGISTRY");
    ASSERT_EQ(exitCode, 0) << m_lastError.toStdString();
    const automation::ClassRegistry registry(registryFile);
    const auto local = registry.findByProgId(LocalServerProgId);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->classId, LocalServerClassId);
    EXPECT_TRUE(local->inprocLibrary.endsWith(QStringLiteral("/libZVaZeduvBD.so")));
    EXPECT_TRUE(QFileInfo::exists(local->inprocLibrary)) << local->inprocLibrary.toStdString();
    const auto classic = registry.findByClassId(ClassicServerClassId);
    ASSERT_TRUE(classic.has_value());
    EXPECT_EQ(classic->progId, ClassicServerProgId);
    // The port given to register ends up in the entry of the remote class.
    EXPECT_EQ(classic->remotePort, 57999);
}

TEST_F(DaemonTest, RegisteredLocalClassActivatesInProcessAndSignsOn) {
    const QString registryFile = m_folder + QStringLiteral("/classes.ini");
    const QByteArray previousHome = qgetenv("QUENZA_HOME");
    // Both variables are set in the test process itself, because they have to reach the register
    // command as its child and also createObject(), which runs right here.
    qputenv("QUENZA_CLASS_REGISTRY", registryFile.toLocal8Bit());
    qputenv("QUENZA_HOME", m_folder.toLocal8Bit());
    ASSERT_EQ(tool({QStringLiteral("register")}), 0) << m_lastError.toStdString();
    std::unique_ptr<automation::Dispatch> server = automation::createObject(LocalServerClassId, QStringLiteral("  "));
    qunsetenv("QUENZA_CLASS_REGISTRY");
    ASSERT_NE(server, nullptr);
    signOn(*server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    EXPECT_EQ(fetch(*server, QStringLiteral("DtsGnEmpre"), QStringLiteral("select * from GN_EMPRE")).rows.size(), 2);
    // The server object is released before QUENZA_HOME gets its old value back, so the home folder
    // does not change during its lifetime.
    server.reset();
    qputenv("QUENZA_HOME", previousHome);
}

} // namespace
} // namespace quenza::appserver::test
