// The notes button against the real application server: the in-process server library on a
// temporary SQLite database, signed on as the module does.

#include "QtPrinting.h"

#include "appserver/Admin.h"
#include "appserver/ClassIds.h"
#include "appserver/Database.h"
#include "appserver/ServerConfig.h"
#include "controls/ZNotas.h"
#include "platform/automation/Dispatch.h"
#include "support/TestEnvironment.h"

#include <QSettings>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using quenza::automation::Dispatch;

// The signed-on server object as the datasets' remote server.
class SignedOnServer final : public quenza::dataset::RemoteServer {
public:
    explicit SignedOnServer(std::unique_ptr<Dispatch> server)
        : m_server(std::move(server)) {}
    // Hands out a reference only; the object stays owned here, so it is valid just as long as this
    // wrapper.
    Dispatch &appServer() override { return *m_server; }

private:
    std::unique_ptr<Dispatch> m_server;
};

// Builds a complete server for the test: configuration in a temporary folder, a database with a
// company and a user, the server library loaded by hand, and a signed-on object created through
// its factory. The steps depend on each other in that order, and TearDown undoes them in reverse.
class NotesServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_previousHome = qgetenv("QUENZA_HOME");
        // Has to happen before the configuration path is asked for and before the library is
        // loaded, so that both work on the temporary folder.
        qputenv("QUENZA_HOME", m_folder.path().toLocal8Bit());
        const QString profile = QStringLiteral("PRUEBA");
        {
            // The inner block matters: QSettings writes pending values when it is destroyed, and
            // ServerConfig::load() below must find them in the file.
            QSettings settings(quenza::appserver::ServerConfig::defaultFilePath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Server/DefaultProfile"), profile);
            settings.setValue(QStringLiteral("Server/PasswordIterations"), 1000);
            settings.setValue(profile + QStringLiteral("/Driver"), QStringLiteral("QSQLITE"));
            settings.setValue(profile + QStringLiteral("/Database"), m_folder.filePath(QStringLiteral("notas.db")));
        }
        quenza::appserver::Admin admin(quenza::appserver::ServerConfig::load(), profile);
        // Creates the tables first; the company, the user and the notes inserted below need them.
        admin.initDatabase();
        admin.addCompany(1, QStringLiteral("EMPRESA UNO"), QStringLiteral("UNO"), 800100200, 57);
        admin.addUser(QStringLiteral("ANA"), QStringLiteral("Ana"), QStringLiteral("clave-ana"));
        // The sign-on further down uses this user with company 1, so the grant has to exist by
        // then.
        admin.grant(QStringLiteral("ANA"), 1, QStringLiteral("CSS"));
        admin.database().execute(QStringLiteral(
            "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, TIP_ALER, TEM_NOTA, USU_NOTA) VALUES "
            "('FrmVaZeduv', 1, NULL, NULL, 'U', 'propia', 'ANA'), "
            "('FrmVaZeduv', 2, 'COD_EMPL', '20', 'G', 'de un empleado', 'LUIS'), "
            "('FrmOtra', 1, NULL, NULL, 'G', 'general', 'LUIS')"));

        // RTLD_NOW resolves the symbols while loading, so an unresolved one fails here with the
        // text of dlerror() rather than at some later call. RTLD_LOCAL keeps the library's symbols
        // out of the lookup for libraries loaded afterwards.
        m_library = dlopen(quenza::test::builtLibrary(QStringLiteral("libZVaZeduvBD.so")).toLocal8Bit().constData(),
                           RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        const auto factory = reinterpret_cast<quenza::automation::FactoryFunction>(
            dlsym(m_library, quenza::automation::DefaultFactorySymbol));
        ASSERT_NE(factory, nullptr);
        std::unique_ptr<Dispatch> object(factory(quenza::appserver::LocalServerClassId.toUtf8().constData()));
        ASSERT_NE(object, nullptr);
        QVariantList build{QStringLiteral("NET"), QString()};
        object->invoke(QStringLiteral("Set_Appserver"), build);
        // A named list, because the call also returns values through it: the third element holds
        // the message that is printed if the result is not 0.
        QVariantList login{QVariantList{QString(), QStringLiteral("ANA"), QStringLiteral("clave-ana"),
                                        QStringLiteral("C"), 1, QStringLiteral("ZVaZeduv"), QStringLiteral("127.0.0.1"),
                                        QStringLiteral("NET")},
                           QVariant(), QString()};
        ASSERT_EQ(object->invoke(QStringLiteral("ProgramLogin"), login).toInt(), 0)
            << login.at(2).toString().toStdString();
        m_server = std::make_unique<SignedOnServer>(std::move(object));
    }

    // The server object's code, its destructor included, lives in the library, so it must be
    // released before dlclose. The null check covers a SetUp that stopped before the library was
    // loaded.
    void TearDown() override {
        m_server.reset();
        if (m_library)
            dlclose(m_library);
        qputenv("QUENZA_HOME", m_previousHome);
    }

    // Removes the folder when the fixture is destroyed, which comes after TearDown has let go of
    // the server that uses the database in it.
    QTemporaryDir m_folder;
    QByteArray m_previousHome;
    void *m_library = nullptr;
    std::unique_ptr<SignedOnServer> m_server;
};

TEST_F(NotesServerTest, ExistenNotasCountsOwnAndGenericNotesOfTheWindow) {
    TZNotas notes;
    notes.setServidor(m_server.get());
    notes.Forma = QStringLiteral("FrmVaZeduv");
    notes.Usuario = QStringLiteral("ana");
    EXPECT_TRUE(notes.ExistenNotas());
    notes.Usuario = QStringLiteral("LUIS");
    // The user name may be typed in any case: "ana" above finds the note stored for ANA.
    EXPECT_FALSE(notes.ExistenNotas()); // LUIS's generic note here is about a field value
    notes.Forma = QStringLiteral("FRMOTRA");
    notes.Usuario = QStringLiteral("PEDRO");
    // PEDRO owns no notes and the window name is in upper case, yet LUIS's generic note on FrmOtra
    // counts.
    EXPECT_TRUE(notes.ExistenNotas());
}

} // namespace
