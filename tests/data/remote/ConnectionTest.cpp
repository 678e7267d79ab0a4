// The connection to the application server: the identity of the alternative server build, the
// server choice from the session, and the failure message when the server cannot be activated.

#include "appserver/ClassIds.h"
#include "data/USDCOMConnection.h"
#include "framework/EleccionServidor.h"
#include "module/VEvUvada.h"
#include "platform/Errors.h"
#include "platform/automation/ClassRegistry.h"
#include "support/appserver/ModuleServer.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace quenza;

namespace {

const QChar CR(13);

// A loopback port on which nothing listens.
int closedPort() {
    // Port 0 lets the system pick a free port. The number has to be read before close, because a
    // server that is not listening reports 0.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// The text the opening raised, or empty when it did not raise.
QString openingFailure(SDCOMConnection &connection) {
    // Only Error is turned into text; another exception type would leave the helper and fail the
    // test. An empty result means that the connection opened.
    try {
        connection.Open();
    } catch (const Error &error) {
        return error.message();
    }
    return {};
}

// The fixed part of the failure message up to the cause. The caller's object name, DCOMCnction, is
// part of the first line, so the tests must set it before opening.
QString expectedHead(const QString &computer, const QString &serverName) {
    return QStringLiteral("SDCOM DCOMCnction. Non successful connection Server!") + CR + CR +
           QStringLiteral("ComputerName: ") + computer + CR + QStringLiteral("Server Name: ") + serverName + CR + CR +
           QStringLiteral("Error message:") + CR;
}

// Every test starts from a class registry without the two server classes (the registry file is
// shared by the tests of this run).
void forgetServerClasses() {
    // The removals reach the registry file itself, so a connection created afterwards sees neither
    // class until a test writes one or starts a ModuleServer.
    automation::ClassRegistry registry = automation::ClassRegistry::open();
    registry.remove(appserver::ClassicServerClassId);
    registry.remove(appserver::LocalServerClassId);
}

// Builds a session with just the two load arguments these tests vary, the connection kind and the
// computer name; the rest keep their defaults.
ContextoSesion sessionWith(const QString &kind, const QString &computer) {
    ArgumentosCarga arguments;
    arguments.TipoConexion = kind;
    arguments.ServidorAplicacion = computer;
    ContextoSesion context;
    context.AsignarArgumentosCarga(arguments);
    return context;
}

} // namespace

TEST(Connection, FailedOpeningNamesComputerAndServerAndEndsWithTheCause) {
    forgetServerClasses();
    // The class is registered with a port that nobody serves. The look-up thus succeeds and the
    // opening fails at the network step, unlike in the next test, where the class is missing
    // altogether.
    automation::ClassEntry classic;
    classic.classId = appserver::ClassicServerClassId;
    classic.progId = appserver::ClassicServerProgId;
    classic.remotePort = closedPort();
    automation::ClassRegistry::open().write(classic);

    const struct {
        const char *name;
        QString computer;
        QString shownComputer;
        QString cause;
    } cases[] = {
        {"remote server that does not answer", QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
         QStringLiteral("Cannot create an object of class ") + appserver::ClassicServerClassId +
             QStringLiteral(" on 127.0.0.1: ")},
        {"computer name kept as stored", QStringLiteral(" 127.0.0.1"), QStringLiteral(" 127.0.0.1"),
         QStringLiteral("Cannot create an object of class ")},
        {"blank computer name means this machine", QStringLiteral("   "), QStringLiteral("LocalMachine"),
         QStringLiteral("Cannot create an object of class ") + appserver::ClassicServerClassId +
             QStringLiteral(" on 127.0.0.1: ")},
    };
    for (const auto &c : cases) {
        SDCOMConnection connection;
        connection.setObjectName(QStringLiteral("DCOMCnction"));
        AplicarEleccionServidor(connection, sessionWith(QStringLiteral("DCOM"), c.computer));
        const QString message = openingFailure(connection);
        // The cause ends with text from the network layer that can differ between systems. The
        // test therefore compares the known start and then requires that something follows it.
        const QString start = expectedHead(c.shownComputer, appserver::ClassicServerProgId) + c.cause;
        EXPECT_TRUE(message.startsWith(start)) << c.name << ": " << message.toStdString();
        EXPECT_GT(message.size(), start.size()) << c.name << ": the cause's own text ends the message";
        EXPECT_FALSE(message.contains(QLatin1Char('\n'))) << c.name << ": lines end with CR only";
        EXPECT_FALSE(connection.Connected()) << c.name;
    }
}

TEST(Connection, ClassThatIsNotRegisteredFailsWithTheActivationError) {
    forgetServerClasses();
    SDCOMConnection connection;
    connection.setObjectName(QStringLiteral("DCOMCnction"));
    AplicarEleccionServidor(connection, sessionWith(QStringLiteral("DCOM"), QString()));
    // No network text is involved here, so the whole message can be compared.
    EXPECT_EQ(openingFailure(connection), expectedHead(QStringLiteral("LocalMachine"), appserver::ClassicServerProgId) +
                                              QStringLiteral("Class not registered: ") +
                                              appserver::ClassicServerClassId);
    EXPECT_FALSE(connection.Connected());
    // Without an open connection there is no server object to hand out, and asking for it raises
    // an error.
    EXPECT_THROW(connection.AppServer(), Error);
}

// The Net class id and name are kept in step through the class registry: writing one looks up the
// other. The first half runs with the class unregistered, the second with it registered.
TEST(Connection, NetServerIdentityFollowsTheClassRegistry) {
    forgetServerClasses();
    SDCOMConnection connection;
    connection.setServerNameNet(QStringLiteral("Anterior.Nombre"));
    connection.setServerGUIDNet(appserver::LocalServerClassId);
    EXPECT_EQ(connection.ServerGUIDNet(), appserver::LocalServerClassId);
    EXPECT_EQ(connection.ServerNameNet(), QStringLiteral("Anterior.Nombre")) << "unregistered: the name stays";

    connection.setServerGUIDNet(QString());
    EXPECT_EQ(connection.ServerGUIDNet(), QString());
    // Lower-case input is accepted and normalised, so it compares equal to the constant; text that
    // is no GUID is rejected with a ConversionError.
    connection.setServerGUIDNet(QStringLiteral("{c661a159-e85f-4e5c-9bea-e54eb3038e77}"));
    EXPECT_EQ(connection.ServerGUIDNet(), appserver::LocalServerClassId) << "read back in registry form";
    EXPECT_THROW(connection.setServerGUIDNet(QStringLiteral("no-es-un-guid")), ConversionError);

    // The two directions differ when nothing is found: an unknown class id leaves the name as it
    // was, while an unknown name clears the class id.
    connection.setServerNameNet(QStringLiteral("No.Registrado"));
    EXPECT_EQ(connection.ServerNameNet(), QStringLiteral("No.Registrado"));
    EXPECT_EQ(connection.ServerGUIDNet(), QString());

    test::ModuleServer server; // registers the local server class
    connection.setServerGUIDNet(appserver::LocalServerClassId);
    EXPECT_EQ(connection.ServerNameNet(), appserver::LocalServerProgId);
    // Writing an unknown name first empties the class id, so the check below can pass only if the
    // look-up by name fills it again.
    connection.setServerNameNet(QStringLiteral("No.Registrado"));
    connection.setServerNameNet(appserver::LocalServerProgId);
    EXPECT_EQ(connection.ServerGUIDNet(), appserver::LocalServerClassId);
}

TEST(Connection, WhileLoadingIdentityWritesOnlyStoreTheirValues) {
    test::ModuleServer server;
    SDCOMConnection connection;
    connection.setLoading(true);
    // The name is registered, so outside loading this write would also have filled the class id.
    connection.setServerNameNet(appserver::LocalServerProgId);
    EXPECT_EQ(connection.ServerGUIDNet(), QString()) << "no look-up of the ProgID while loading";
    // A different name is stored first so that the class id look-up has something visible to
    // replace.
    connection.setServerNameNet(QStringLiteral("Otro"));
    connection.setServerGUIDNet(appserver::LocalServerClassId);
    EXPECT_EQ(connection.ServerNameNet(), appserver::LocalServerProgId)
        << "the class id look-up runs also while loading";
}

TEST(Connection, IdentityWritesCloseAnOpenConnectionUnlessTheNameIsUnchanged) {
    test::ModuleServer server;
    SDCOMConnection connection;
    AplicarEleccionServidor(connection, sessionWith(QStringLiteral("NET"), QString()));
    connection.Open();
    ASSERT_TRUE(connection.Connected());
    // The NET choice has already set this name, so both writes leave it unchanged and neither may
    // close the connection.
    connection.setServerNameNet(appserver::LocalServerProgId);
    connection.setServerNameNet(appserver::LocalServerProgId);
    EXPECT_TRUE(connection.Connected()) << "the same ServerNameNet twice";
    connection.setServerNameNet(QStringLiteral("Otro.Nombre"));
    EXPECT_FALSE(connection.Connected());

    // The previous write closed the connection, so each of the following parts has to open it
    // again.
    connection.Open();
    connection.setServerGUIDNet(appserver::LocalServerClassId);
    EXPECT_FALSE(connection.Connected()) << "any ServerGUIDNet write closes";

    connection.Open();
    // Loading is switched on after the opening. Both writes below change the identity and would
    // otherwise close the connection, so the flag alone keeps it open.
    connection.setLoading(true);
    connection.setServerGUIDNet(QString());
    connection.setServerNameNet(QStringLiteral("Otro"));
    EXPECT_TRUE(connection.Connected()) << "not while loading";
}

// The kind is compared with its case: "DCOM" selects the classic server on the named computer,
// while "dcom" is treated like "NET" and its computer name SRV01 is dropped.
TEST(Connection, ServerChoiceFollowsTheExactConnectionKind) {
    test::ModuleServer server; // the alternative server is registered, so its identity reads back whole
    // An empty expected value is a real check: for DCOM the Net identity and the token must be
    // blank.
    const struct {
        const char *kind;
        const char *computer;
        QString computerName;
        QString serverGuid;
        QString serverName;
        QString guidNet;
        QString nameNet;
        QString token;
    } cases[] = {
        {"DCOM",
         "SRV01",
         QStringLiteral("SRV01"),
         appserver::ClassicServerClassId,
         appserver::ClassicServerProgId,
         {},
         {},
         {}},
        {"dcom", "SRV01", QString(), appserver::LocalServerClassId, appserver::LocalServerProgId,
         appserver::LocalServerClassId, appserver::LocalServerProgId, QStringLiteral("9b3c81f60dd4a7c2")},
        {"NET", "", QString(), appserver::LocalServerClassId, appserver::LocalServerProgId,
         appserver::LocalServerClassId, appserver::LocalServerProgId, QStringLiteral("9b3c81f60dd4a7c2")},
    };
    for (const auto &c : cases) {
        SDCOMConnection connection;
        // A leftover token shows that the choice overwrites it in each case, with an empty value
        // for DCOM and with the alternative server's token otherwise.
        connection.setPublicKeyToken(QStringLiteral("previo"));
        AplicarEleccionServidor(connection, sessionWith(QString::fromLatin1(c.kind), QString::fromLatin1(c.computer)));
        EXPECT_EQ(connection.ComputerName(), c.computerName) << c.kind;
        EXPECT_EQ(connection.ServerGUID(), c.serverGuid) << c.kind;
        EXPECT_EQ(connection.ServerName(), c.serverName) << c.kind;
        EXPECT_EQ(connection.ServerGUIDNet(), c.guidNet) << c.kind;
        EXPECT_EQ(connection.ServerNameNet(), c.nameNet) << c.kind;
        EXPECT_EQ(connection.PublicKeyToken(), c.token) << c.kind;
    }
}
