/*
 * Sets up an application server for tests on a SQLite file. The constructor writes the settings,
 * creates and seeds the database through Admin, and registers the server class; the other
 * functions then change that same database through the stored file path. The settings must come
 * first, because Admin is built from them, and the tables before the companies, users and grants.
 */
#include "support/appserver/ModuleServer.h"

#include "appserver/Admin.h"
#include "appserver/ClassIds.h"
#include "appserver/Database.h"
#include "appserver/ServerConfig.h"
#include "platform/QuenzaPaths.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace quenza::test {

ModuleServer::ModuleServer() {
    const QString folder = appserver::ServerConfig::serverFolder();
    QDir().mkpath(folder);
    m_configFile = appserver::ServerConfig::defaultFilePath();
    // SQLite keeps its side files under the database's name plus a suffix. They are removed
    // together, since a leftover journal could be applied to the new file.
    m_databaseFile = folder + QStringLiteral("/prueba.db");
    // Every test starts from the seed alone, whatever an earlier test of the process wrote.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(m_databaseFile + QLatin1String(suffix));
    {
        // The enclosing block matters: destroying the QSettings writes pending values to disk
        // before ServerConfig::load() reads the file.
        QSettings settings(m_configFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Server/DefaultProfile"), Profile);
        // A low iteration count keeps the sign-ons of the tests quick; the hash is the same kind.
        settings.setValue(QStringLiteral("Server/PasswordIterations"), 1000);
        settings.setValue(Profile + QStringLiteral("/Driver"), QStringLiteral("QSQLITE"));
        settings.setValue(Profile + QStringLiteral("/Database"), m_databaseFile);
    }
    appserver::Admin admin(appserver::ServerConfig::load(m_configFile), Profile);
    admin.initDatabase();
    admin.addCompany(1, QStringLiteral("EMPRESA UNO"), QStringLiteral("UNO"), 800100200, 57);
    admin.addCompany(2, QStringLiteral("EMPRESA, DOS"), QStringLiteral("DOS"), 800100300, 57);
    admin.addUser(QStringLiteral("ANA"), QStringLiteral("Ana Pérez"), QStringLiteral("clave-ana"));
    admin.grant(QStringLiteral("ANA"), 1, QStringLiteral("CSS"));
    admin.grant(QStringLiteral("ANA"), 2, QStringLiteral("DNN"));
    // This user gets a password but no grant, unlike ANA, who has one for each company.
    admin.addUser(QStringLiteral("NOPERM"), QStringLiteral("Sin permisos"), QStringLiteral("clave-noperm"));

    // The entry points at the library in the build folder, so creating the class loads the module
    // just built.
    automation::ClassEntry local;
    local.classId = appserver::LocalServerClassId;
    local.progId = appserver::LocalServerProgId;
    local.inprocLibrary = builtLibrary(QStringLiteral("libZVaZeduvBD.so"));
    local.factorySymbol = QString::fromLatin1(automation::DefaultFactorySymbol);
    automation::ClassRegistry::open().write(local);
}

void ModuleServer::seedTransferSettings() const {
    // The row refers to company 1 and user ANA, both seeded by the constructor.
    run(QStringLiteral("INSERT INTO NM_COTRA (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, FTP_DRIP, PAR_AVAN) "
                       "VALUES ('ANA', '2026-12-01 10:00:00', 'A', 1, 'ftp.quenza.test', 'N')"));
}

void ModuleServer::run(const QString &sql) const {
    // Each call loads the settings again and opens its own Admin. It does not create tables,
    // relying on the constructor for that.
    appserver::Admin admin(appserver::ServerConfig::load(m_configFile), Profile);
    admin.database().run(sql);
}

} // namespace quenza::test
