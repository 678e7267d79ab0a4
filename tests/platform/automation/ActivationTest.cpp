/*
 * Tests how createObject() turns a class id and a computer name into a working object. It looks
 * the class up in the registry, then loads the library when no computer is named, or goes to a
 * network server when one is named or no library is given. Tests therefore register an entry first
 * and activate afterwards. Calls on the object prove that it works, the server's session count
 * proves which route was taken, and failures are checked by their message.
 */
#include "EchoServer.h"

#include "platform/Errors.h"
#include "platform/automation/Activation.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quenza::automation;
using quenza::test::EchoClassId;
using quenza::test::echoEntry;

namespace {

// Every test activates through its own registry file.
class ActivationTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the folder is new and the registry starts
    // empty.
    void SetUp() override {
        qputenv("QUENZA_CLASS_REGISTRY", m_folder.filePath(QStringLiteral("classes.ini")).toLocal8Bit());
    }
    // Runs before the temporary folder is removed, so no later code in this process is pointed at
    // a file that is gone.
    void TearDown() override { qunsetenv("QUENZA_CLASS_REGISTRY"); }

    static void registerClass(const ClassEntry &entry) { ClassRegistry::open().write(entry); }

    // Gives the message of a failed activation. On success it returns a text that matches no
    // expected message, so an activation that should have failed is reported by the comparison.
    static QString errorOf(const QString &classId, const QString &computer) {
        try {
            createObject(classId, computer);
        } catch (const quenza::Error &error) {
            return error.message();
        }
        return QStringLiteral("(no error)");
    }

    QTemporaryDir m_folder;
};

int closedPort() {
    QTcpServer probe;
    // Without a port argument the system picks a free one, which serverPort() then reports.
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when the probe goes
}

TEST_F(ActivationTest, LocalActivationLoadsTheInProcessLibrary) {
    registerClass(echoEntry());
    // An empty name and one of blanks both mean this computer.
    for (const QString &local : {QString(), QStringLiteral("   ")}) {
        // The lower-case id shows that the lookup ignores letter case.
        const std::unique_ptr<Dispatch> object = createObject(EchoClassId.toLower(), local);
        // Reverse returns the number of arguments and changes the list itself, so both the result
        // and the changed arguments have to come back to the caller.
        QVariantList arguments{QStringLiteral("a"), 2};
        EXPECT_EQ(object->invoke(QStringLiteral("Reverse"), arguments), QVariant(2));
        EXPECT_EQ(arguments, (QVariantList{2, QStringLiteral("a")}));
    }
}

TEST_F(ActivationTest, UnknownMethodRaisesAnErrorNamingIt) {
    registerClass(echoEntry());
    const std::unique_ptr<Dispatch> object = createObject(EchoClassId, {});
    QVariantList none;
    try {
        object->invoke(QStringLiteral("NoSuchMethod"), none);
        FAIL() << "no error";
    } catch (const quenza::Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unknown method: NoSuchMethod"));
    }
}

TEST_F(ActivationTest, UnregisteredClassIsNamedInTheError) {
    // Another class is registered, so the error comes from the missing id and not from an empty
    // registry.
    registerClass(echoEntry());
    EXPECT_EQ(errorOf(QStringLiteral("{c661a159-e85f-4e5c-9bea-e54eb3038e77}"), {}),
              QStringLiteral("Class not registered: {C661A159-E85F-4E5C-9BEA-E54EB3038E77}"));
    // Same message with a computer named: the class has to be in the local registry before SRV01
    // matters.
    EXPECT_EQ(errorOf(QStringLiteral("{c661a159-e85f-4e5c-9bea-e54eb3038e77}"), QStringLiteral("SRV01")),
              QStringLiteral("Class not registered: {C661A159-E85F-4E5C-9BEA-E54EB3038E77}"));
}

TEST_F(ActivationTest, LibraryFaultsAreReportedWithTheirCause) {
    struct Case {
        const char *name;
        QString library;
        QString symbol;
        QString classId;
        QString expected;
    };
    // The last two rows use the real library, so loading succeeds and the fault comes from a later
    // step: finding the factory, then asking it for the class.
    const QString echoLibrary = echoEntry().inprocLibrary;
    const Case cases[] = {
        {"missing library",
         m_folder.filePath(QStringLiteral("libnothing.so")),
         {},
         EchoClassId,
         QStringLiteral("libnothing.so: cannot open shared object file")},
        {"missing factory", echoLibrary, QStringLiteral("NoFactory"), EchoClassId,
         QStringLiteral(": no factory NoFactory: ")},
        {"class not served",
         echoLibrary,
         {},
         QStringLiteral("{00000000-0000-0000-0000-00000000000A}"),
         QStringLiteral(": the library does not serve this class")},
    };
    for (const Case &row : cases) {
        // Starts from a working entry and changes just the fields of the row. Rows with the same
        // class id replace each other in the registry.
        ClassEntry entry = echoEntry();
        entry.classId = row.classId;
        entry.inprocLibrary = row.library;
        // An empty symbol is read back as the default factory name, so only the second row asks
        // for one that does not exist.
        entry.factorySymbol = row.symbol;
        registerClass(entry);
        const QString message = errorOf(row.classId, {});
        // Every message begins with the class, in upper case whatever the registered form, and
        // then gives the cause.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot create an object of class ") + row.classId.toUpper()))
            << row.name << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(row.expected)) << row.name << ": " << message.toStdString();
    }
}

TEST_F(ActivationTest, NamedComputerIsReachedThroughItsNetworkServer) {
    const auto server = quenza::test::startEchoServer();
    ClassEntry entry = echoEntry();
    // The entry still has its library as well. Naming a computer must lead to the server all the
    // same, even when the name means this machine.
    entry.remotePort = server->port();
    registerClass(entry);

    // Blanks around the computer name are dropped.
    const std::unique_ptr<Dispatch> object = createObject(EchoClassId, QStringLiteral(" localhost "));
    QVariantList arguments{QStringLiteral("remote")};
    EXPECT_EQ(object->invoke(QStringLiteral("Echo"), arguments), QVariant(QVariantList{QStringLiteral("remote")}));
    // One session on the server shows that the call did not go through the local library.
    EXPECT_EQ(server->sessionCount(), 1);
}

TEST_F(ActivationTest, LocalClassWithoutLibraryUsesTheLoopbackServer) {
    const auto server = quenza::test::startEchoServer();
    ClassEntry entry = echoEntry();
    // With the library gone, the port is the only route left for a local activation.
    entry.inprocLibrary.clear();
    entry.remotePort = server->port();
    registerClass(entry);

    // No method is called: creating the object is enough to open the session, and the variable
    // keeps it alive for the count.
    const std::unique_ptr<Dispatch> object = createObject(EchoClassId, {});
    EXPECT_EQ(server->sessionCount(), 1);
}

TEST_F(ActivationTest, UnreachableServerOrMissingRouteIsAClearError) {
    ClassEntry entry = echoEntry();
    entry.remotePort = closedPort();
    registerClass(entry);
    const QString unreachable = errorOf(EchoClassId, QStringLiteral("127.0.0.1"));
    // Only the start is compared, because the text after the last colon is the reason given by the
    // network layer.
    EXPECT_TRUE(unreachable.startsWith(QStringLiteral("Cannot create an object of class %1 on 127.0.0.1: Cannot reach "
                                                      "the automation server at http://127.0.0.1:%2: ")
                                           .arg(EchoClassId)
                                           .arg(entry.remotePort)))
        << unreachable.toStdString();

    // Port 0 means that the class has no network server. That is found without any connection
    // attempt, so the message has no address.
    entry.remotePort = 0;
    registerClass(entry);
    EXPECT_EQ(errorOf(EchoClassId, QStringLiteral("SRV01")),
              QStringLiteral("Class %1 has no network server to reach on SRV01").arg(EchoClassId));
}

TEST_F(ActivationTest, ComputerNameThatIsNoHostIsRefused) {
    ClassEntry entry = echoEntry();
    // Any port other than 0 gives the class a network route, which leaves the computer name as the
    // thing to refuse.
    entry.remotePort = 1234;
    registerClass(entry);
    // The name becomes the host part of a URL. There '/' and '?' would begin a path and a query,
    // and the part before '@' would be read as a user name, so the address would no longer mean
    // the computer named.
    for (const QString &name :
         {QStringLiteral("evil.example/other?x="), QStringLiteral("user@host"), QStringLiteral("a b")})
        EXPECT_TRUE(errorOf(EchoClassId, name).endsWith(QStringLiteral("Invalid computer name \"%1\"").arg(name)))
            << name.toStdString();
}

} // namespace
