// The framework's server calls against the real application server object on a temporary SQLite
// database.
#include "appserver/Admin.h"
#include "appserver/Database.h"
#include "appserver/ServerConfig.h"
#include "appserver/ServerObject.h"
#include "framework/UCliAncestro.h"
#include "framework/UDlgDigiflags.h"
#include "platform/Application.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDir>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace quenza::appserver;

// Serves as the default profile, as the section prefix in the configuration file and as the first
// login value; the three must agree for the login to reach the test database.
const QString Profile = QStringLiteral("PRUEBA");

// The signed-on server object, reached as the datasets reach a connection.
class SignedOnServer final : public quenza::dataset::RemoteServer {
public:
    explicit SignedOnServer(ServerConfig config)
        : m_server(std::move(config)) {}
    // Returns the member itself, so the reference is valid only while this object lives. Signing
    // on is not done here: the fixture invokes ProgramLogin through this reference.
    quenza::automation::Dispatch &appServer() override { return m_server; }

private:
    ServerObject m_server;
};

class FrameworkOnServer : public ::testing::Test {
protected:
    // The steps depend on each other: the configuration file names the database, Admin creates and
    // fills it, and only then can the server object log ANA in.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        const QString configFile = folder.filePath(QStringLiteral("appserver.ini"));
        {
            // The inner block destroys the settings object, which writes its values to disk before
            // ServerConfig::load reads the file.
            QSettings settings(configFile, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Server/DefaultProfile"), Profile);
            settings.setValue(QStringLiteral("Server/PasswordIterations"), 1000);
            settings.setValue(Profile + QStringLiteral("/Driver"), QStringLiteral("QSQLITE"));
            settings.setValue(Profile + QStringLiteral("/Database"), folder.filePath(QStringLiteral("prueba.db")));
        }
        const ServerConfig config = ServerConfig::load(configFile);
        {
            // Lives in its own block so that the administrative access ends before the server
            // object is made on the same database. The tables must exist before the rows, and ANA
            // before her grant.
            Admin admin(config, Profile);
            admin.initDatabase();
            admin.addCompany(1, QStringLiteral("EMPRESA UNO"), QStringLiteral("UNO"), 800100200, 57);
            admin.addCompany(2, QStringLiteral("EMPRESA DOS"), QStringLiteral("DOS"), 800100300, 51);
            admin.addUser(QStringLiteral("ANA"), QStringLiteral("Ana Pérez"), QStringLiteral("clave-ana"));
            admin.grant(QStringLiteral("ANA"), 1, QStringLiteral("CSS"));
            // Builds the description from the code, so NMDIAS gets "Variable NMDIAS", the text the
            // dialog test expects in its description column.
            const auto variable = [&](const char *code, int company, int country, const char16_t *value) {
                admin.database().run(QStringLiteral("INSERT INTO GN_DIGIF (COD_VARI, EMP_VARI, PAI_VARI, DES_VARI, "
                                                    "VAL_VARI) VALUES (?, ?, ?, ?, ?)"),
                                     {QString::fromLatin1(code), company, country,
                                      QStringLiteral("Variable %1").arg(QString::fromLatin1(code)),
                                      QString::fromUtf16(value)});
            };
            variable("NMRUTFTP", 0, 0, u"/general");  // every company, every country
            variable("NMRUTFTP", 1, 0, u"/empresa1"); // the working company's own value
            variable("NMDIAS", 0, 57, u"30");         // the company's country
            variable("NMDIAS", 0, 51, u"15");         // another country
            variable("NMOTRA", 2, 0, u"x");           // another company
            variable("NMNOUSA", 0, 0, u"no usada");   // not one of the program's codes
        }
        server = std::make_unique<SignedOnServer>(config);
        // The outer list holds the call's three arguments: the login values as one inner list,
        // then two places the server can fill. It is a named variable because the third place is
        // read back as the message when the login does not return 0.
        QVariantList arguments{QVariantList{Profile, QStringLiteral("ANA"), QStringLiteral("clave-ana"),
                                            QStringLiteral("C"), 1, QStringLiteral("ZVaZeduv"),
                                            QStringLiteral("127.0.0.1"), QStringLiteral("NET")},
                               QVariant(), QString()};
        ASSERT_EQ(server->appServer().invoke(QStringLiteral("ProgramLogin"), arguments).toInt(), 0)
            << arguments.at(2).toString().toStdString();
        // The same company number that was granted to ANA and used in the login.
        quenza::Application::instance().setTag(1);
    }

    // Declared before the server so that it is destroyed after it; the folder is then removed once
    // nothing uses the database file in it.
    QTemporaryDir folder;
    std::unique_ptr<SignedOnServer> server;
};

TEST_F(FrameworkOnServer, TheDigiflagsDialogShowsTheValuesForTheCompanyAndItsCountry) {
    // Of the six stored rows three remain: NMDIAS for country 51 and NMOTRA for company 2 do not
    // apply to company 1, and NMNOUSA is not among the codes passed here.
    TDlgDigiflags dialog(nullptr, server.get(),
                         {QStringLiteral("NMRUTFTP"), QStringLiteral("NMDIAS"), QStringLiteral("NMOTRA")});
    dialog.show();
    EXPECT_EQ(dialog.companyCountry(), 57);
    QStringList rows;
    const QAbstractItemModel &model = *dialog.DbgGnDigif->model();
    // Joins code, value and description from columns 0, 2 and 1, so a row reads "NMDIAS=30
    // Variable NMDIAS". Code and value are trimmed so that padding blanks do not matter.
    for (int row = 0; row < model.rowCount(); ++row)
        rows.append(model.index(row, 0).data().toString().trimmed() + QLatin1Char('=') +
                    model.index(row, 2).data().toString().trimmed() + QLatin1Char(' ') +
                    model.index(row, 1).data().toString());
    // Makes the comparison independent of the order in which the rows arrive.
    rows.sort();
    // A variable defined generally and for the company is listed once per matching row.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("NMDIAS=30 Variable NMDIAS"),
                                 QStringLiteral("NMRUTFTP=/empresa1 Variable NMRUTFTP"),
                                 QStringLiteral("NMRUTFTP=/general Variable NMRUTFTP")}));
}

TEST_F(FrameworkOnServer, RemoteFunctionsAnswerThroughGeneric) {
    QVariant data;
    QString message;
    // Returns 0 on success with the answer as a list in data; message is printed only if the call
    // fails.
    EXPECT_EQ(TFrmCliAncestro::ExecRemoteFunctionTS(*server, QStringLiteral("ValorDigiflag"),
                                                    QVariantList{QStringLiteral("NMDIAS")}, data, message),
              0)
        << message.toStdString();
    ASSERT_EQ(data.toList().size(), 1);
    EXPECT_EQ(data.toList().first().toString().trimmed(), QStringLiteral("30"));

    // data still holds the "30" of the call before, so the last check also shows that a failed
    // call does not leave an old answer behind.
    EXPECT_EQ(TFrmCliAncestro::ExecRemoteFunctionTS(*server, QStringLiteral("NoExiste"), QVariant(), data, message), 1);
    EXPECT_FALSE(message.trimmed().isEmpty());
    EXPECT_EQ(data.toList(), QVariantList());
}

} // namespace
