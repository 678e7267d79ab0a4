// quenza-appserver set-transfer and set-service, run as an administrator runs them: the rows a
// new company's first sign-on needs, with the FTP password from standard input only.

#include "appserver/Admin.h"
#include "appserver/Database.h"
#include "appserver/SecretBox.h"
#include "appserver/ServerConfig.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenza::appserver::test {
namespace {

// The outcome of one run of the tool. The exit code stays -1 when the process crashed or did not
// end in time, so it matches neither the 0 of a success nor the 1 of a refusal.
struct Finished {
    int exitCode = -1;
    QString output;
};

class CompanyCommandsTest : public testing::Test {
protected:
    // Each test starts with company 7 in a freshly initialised home. The commands run in this
    // order because the company is added to what init sets up, and a fatal failure here keeps the
    // test body from running.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_EQ(tool({QStringLiteral("init")}).exitCode, 0);
        ASSERT_EQ(tool({QStringLiteral("add-company"), QStringLiteral("7"), QStringLiteral("EMPRESA SIETE")}).exitCode, 0);
    }

    // The tool on a database of this test's own.
    Finished tool(const QStringList &arguments, const QByteArray &input = {}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the child process gets this home. The test's own environment is untouched, which is
        // why reading the tool's configuration in this process goes through inToolsHome.
        environment.insert(QStringLiteral("QUENZA_HOME"), home.path());
        process.setProcessEnvironment(environment);
        // Merging the channels puts error messages into the output too, where the refusal tests
        // look for the reason.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(quenza::test::builtBinary(QStringLiteral("quenza-appserver")), arguments);
        process.write(input);
        // Closing the channel gives the tool an end of file on standard input. With empty input it
        // sees that at once, as the NoPassword case needs, instead of waiting for more.
        process.closeWriteChannel();
        const bool finished = process.waitForFinished(60000);
        return {finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAll())};
    }

    // The first row of a query on the database the tool wrote.
    QVariantList row(const QString &sql) {
        // Stays empty when the query gives no row, so a caller has to check the size before it
        // uses at().
        QVariantList values;
        // The values are copied out before the query and the Admin are destroyed at the end of the
        // lambda.
        inToolsHome([&] {
            Admin admin(ServerConfig::load(), QString());
            QSqlQuery query = admin.database().run(sql);
            if (query.next())
                for (int column = 0; column < query.record().count(); ++column)
                    values.append(query.value(column));
        });
        return values;
    }

    // Runs `work` with QUENZA_HOME pointing where the tool keeps its configuration.
    template <typename Work>
    void inToolsHome(Work work) {
        const QByteArray saved = qgetenv("QUENZA_HOME");
        // The environment belongs to the whole process, so no other thread should depend on this
        // variable while the work runs.
        qputenv("QUENZA_HOME", home.path().toLocal8Bit());
        // The old value is put back on both ways out, and the exception is passed on so that the
        // test still fails with it.
        try {
            work();
        } catch (...) {
            qputenv("QUENZA_HOME", saved);
            throw;
        }
        qputenv("QUENZA_HOME", saved);
    }

    // Google Test builds a new fixture for each test, so each one gets its own folder, which is
    // removed with the fixture.
    QTemporaryDir home;
};

TEST_F(CompanyCommandsTest, SetTransferWritesTheCompanysSettingsWithTheSealedPassword) {
    // The folder ends in a slash and the password in a newline. Neither may reach the stored
    // values: the paths below have a single slash before the subfolder, and the opened password
    // has no line end.
    const Finished done = tool({QStringLiteral("set-transfer"), QStringLiteral("7"), QStringLiteral("--ftp-host"),
                                QStringLiteral("ftp.siete.lan"), QStringLiteral("--ftp-port"), QStringLiteral("2100"),
                                QStringLiteral("--ftp-user"), QStringLiteral("nomina"), QStringLiteral("--folder"),
                                QStringLiteral("/srv/quenza/siete/"), QStringLiteral("--ftp-tls"),
                                QStringLiteral("explicit"), QStringLiteral("--ftp-active")},
                               "secreto ftp\n");
    ASSERT_EQ(done.exitCode, 0) << done.output.toStdString();
    const QVariantList stored =
        row(QStringLiteral("SELECT FTP_DRIP, FTP_PUER, FTP_USUA, FTP_PASI, SSL_SOPO, RUT_ESPE, RUT_CLAS, PAR_AVAN, "
                           "FTP_PASS FROM NM_COTRA WHERE COD_EMPR = 7"));
    // Stops here when the row is absent, since the at() calls below need all nine columns.
    ASSERT_EQ(stored.size(), 9);
    EXPECT_EQ(stored.at(0).toString(), QStringLiteral("ftp.siete.lan"));
    EXPECT_EQ(stored.at(1).toInt(), 2100);
    EXPECT_EQ(stored.at(2).toString(), QStringLiteral("nomina"));
    // This run passes --ftp-active and stores N; the second run, without that option, stores S.
    EXPECT_EQ(stored.at(3).toString(), QStringLiteral("N"));
    EXPECT_EQ(stored.at(4).toString(), QStringLiteral("1"));
    // Both folders are derived from --folder: "/srv/quenza/siete/" gives
    // "/srv/quenza/siete/Espejo" here and the Clasificacion folder beside it.
    EXPECT_EQ(stored.at(5).toString(), QStringLiteral("/srv/quenza/siete/Espejo"));
    EXPECT_EQ(stored.at(6).toString(), QStringLiteral("/srv/quenza/siete/Clasificacion"));
    EXPECT_EQ(stored.at(7).toString(), QStringLiteral("S"));
    const QString sealed = stored.at(8).toString();
    // Looks for only a part of the password, so a partly readable value fails as well.
    EXPECT_FALSE(sealed.contains(QStringLiteral("secreto")));
    // The key file comes from the tool's own configuration, so the box has to be made while
    // QUENZA_HOME points there.
    inToolsHome([&] {
        const SecretBox secrets(ServerConfig::load().keyFile());
        EXPECT_EQ(secrets.open(sealed), QStringLiteral("secreto ftp"));
    });

    // Run again, the row is replaced, not doubled; an anonymous login needs no password.
    const Finished again = tool({QStringLiteral("set-transfer"), QStringLiteral("7"), QStringLiteral("--ftp-host"),
                                 QStringLiteral("otro.lan"), QStringLiteral("--folder"), QStringLiteral("/srv/q")});
    ASSERT_EQ(again.exitCode, 0) << again.output.toStdString();
    // A count of 1 means that the MAX values all come from the one remaining row. It also shows
    // the port falling back to 21 when --ftp-port is left out, rather than keeping the earlier
    // 2100.
    EXPECT_EQ(row(QStringLiteral("SELECT COUNT(*), MAX(FTP_DRIP), MAX(FTP_PUER), MAX(FTP_PASI) FROM NM_COTRA")),
              (QVariantList{1, QStringLiteral("otro.lan"), 21, QStringLiteral("S")}));
}

TEST_F(CompanyCommandsTest, SetServiceWritesTheAddressTheModuleCalls) {
    const Finished done = tool({QStringLiteral("set-service"), QStringLiteral("7"),
                                QStringLiteral("http://127.0.0.1:57132/SFTPServiceManager.svc")});
    ASSERT_EQ(done.exitCode, 0) << done.output.toStdString();
    // WES_PEUR is the address without scheme, host and port: "/SFTPServiceManager.svc". The F in
    // TIP_SERV is stored without any argument asking for it.
    EXPECT_EQ(row(QStringLiteral("SELECT TIP_SERV, WES_URLU, WES_PEUR FROM Gn_WEBSE WHERE COD_EMPR = 7")),
              (QVariantList{QStringLiteral("F"), QStringLiteral("http://127.0.0.1:57132/SFTPServiceManager.svc"),
                            QStringLiteral("/SFTPServiceManager.svc")}));
}

// One command line that must be refused, with its standard input and a text that the output must
// contain. The name becomes part of the test's name, so it must be unique and hold no spaces.
struct Refusal {
    const char *name;
    QStringList arguments;
    QByteArray input;
    const char *reason;
};

class CompanyCommandsRefusalTest : public CompanyCommandsTest, public testing::WithParamInterface<Refusal> {};

TEST_P(CompanyCommandsRefusalTest, NamesTheReasonAndWritesNothing) {
    const Finished done = tool(GetParam().arguments, GetParam().input);
    // Exactly 1 is expected, since a crash or a timeout gives -1 and must not pass as a refusal.
    EXPECT_EQ(done.exitCode, 1) << done.output.toStdString();
    EXPECT_TRUE(done.output.contains(QLatin1String(GetParam().reason))) << done.output.toStdString();
    // Counts cannot be negative, so the sum is 0 only when both tables are empty. One check
    // therefore serves the set-transfer and the set-service cases.
    EXPECT_EQ(row(QStringLiteral("SELECT (SELECT COUNT(*) FROM NM_COTRA) + (SELECT COUNT(*) FROM Gn_WEBSE)")),
              QVariantList{0});
}

// A complete command for the given company, so that a case can add a single mistake to it. It
// names an FTP user, which makes the password on standard input necessary.
QStringList transferTo(const char *company) {
    return {QStringLiteral("set-transfer"), QString::fromLatin1(company), QStringLiteral("--ftp-host"),
            QStringLiteral("ftp.lan"), QStringLiteral("--ftp-user"), QStringLiteral("nomina"), QStringLiteral("--folder"),
            QStringLiteral("/srv/q")};
}

// Each case has one fault and is otherwise complete: UnknownCompany, for example, does supply a
// password, so only company 8 can be the reason for the refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompanyCommandsRefusalTest,
    testing::Values(
        Refusal{"UnknownCompany", transferTo("8"), "clave\n", "Unknown company 8; add it first with add-company"},
        Refusal{"NoPassword", transferTo("7"), "", "No password given on standard input"},
        Refusal{"NoHost",
                {QStringLiteral("set-transfer"), QStringLiteral("7"), QStringLiteral("--folder"), QStringLiteral("/q")},
                "clave\n",
                "set-transfer needs --ftp-host and --folder"},
        Refusal{"UnknownTlsMode", transferTo("7") << QStringLiteral("--ftp-tls") << QStringLiteral("sometimes"),
                "clave\n", "--ftp-tls is none, explicit, implicit or required, not sometimes"},
        Refusal{"PortOutOfRange", transferTo("7") << QStringLiteral("--ftp-port") << QStringLiteral("70000"),
                "clave\n", "--ftp-port is a number from 1 to 65535, not 70000"},
        // A password on the command line would be visible to every user of the machine.
        Refusal{"PasswordAsArgument", transferTo("7") << QStringLiteral("--ftp-password") << QStringLiteral("clave"),
                "", "Unknown option 'ftp-password'"},
        Refusal{"ServiceNotHttp",
                {QStringLiteral("set-service"), QStringLiteral("7"), QStringLiteral("ftp://127.0.0.1/servicio")},
                "",
                "The service address is an http or https URL: ftp://127.0.0.1/servicio"}),
    [](const testing::TestParamInfo<Refusal> &refusal) { return std::string(refusal.param.name); });

} // namespace
} // namespace quenza::appserver::test
