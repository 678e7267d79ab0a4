/*
 * Tests the dispatch server and its remote proxy over TLS, with a certificate made anew for each
 * fixture test. The fixture writes the certificate, then starts an echo server with it, and the
 * tests connect as clients that do or do not trust that file. They cover calls over HTTPS, refused
 * certificates, and settings taken from the class registry and the environment. The last test
 * needs no running server and checks that a start with missing files fails.
 */
#include "EchoServer.h"
#include "TestCertificate.h"

#include "platform/Errors.h"
#include "platform/automation/Activation.h"
#include "platform/automation/RemoteProxy.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quenza::automation;
using quenza::test::EchoClassId;

namespace {

class TlsTest : public testing::Test {
protected:
    void SetUp() override {
        m_certificate = quenza::test::makeTestCertificate(m_folder.path());
        DispatchServer::Options options;
        options.certificateFile = m_certificate.certificateFile;
        options.privateKeyFile = m_certificate.privateKeyFile;
        m_server = quenza::test::startEchoServer(options);
    }

    // Only the construction of the proxy is tried, so a message returned here comes from
    // connecting and not from a later call.
    QString errorConnecting(const RemoteEndpoint &endpoint, const RemoteOptions &options) const {
        try {
            RemoteProxy proxy(EchoClassId, endpoint, options);
        } catch (const quenza::Error &error) {
            return error.message();
        }
        return QStringLiteral("(no error)");
    }

    // Members are destroyed in reverse order, so the server goes before the folder that holds its
    // certificate files.
    QTemporaryDir m_folder;
    quenza::test::TestCertificate m_certificate;
    std::unique_ptr<DispatchServer> m_server;
};

TEST_F(TlsTest, TrustedCertificateCarriesCallsOverHttps) {
    RemoteOptions options;
    options.caFile = m_certificate.certificateFile;
    RemoteProxy proxy(EchoClassId, RemoteEndpoint{QStringLiteral("localhost"), m_server->port(), true}, options);
    QVariantList arguments{QStringLiteral("secret"), 7};
    EXPECT_EQ(proxy.invoke(QStringLiteral("Echo"), arguments), QVariant(arguments));

    // An answer of megabytes (a dataset's) leaves from its own buffer, in many TLS records.
    QByteArray large(3 << 20, Qt::Uninitialized);
    // The buffer holds 3 << 20 = 3145728 bytes, filled as 786432 32-bit numbers. The fixed seed
    // gives the same bytes on each run.
    QRandomGenerator(16).fillRange(reinterpret_cast<quint32 *>(large.data()), large.size() / 4);
    QVariantList bytes{large};
    EXPECT_EQ(proxy.invoke(QStringLiteral("Echo"), bytes), QVariant(QVariantList{large}));
    EXPECT_EQ(bytes, QVariantList{large});
    EXPECT_EQ(proxy.invoke(QStringLiteral("Echo"), arguments), QVariant(arguments)) << "the connection serves on";
}

TEST_F(TlsTest, CertificateThatIsNotTrustedOrNotForTheHostIsRefused) {
    const QString url = QStringLiteral("https://localhost:%1").arg(m_server->port());
    // Default options name no CA file, so nothing makes this client trust the self-signed
    // certificate.
    const QString untrusted = errorConnecting({QStringLiteral("localhost"), m_server->port(), true}, RemoteOptions{});
    EXPECT_TRUE(
        untrusted.startsWith(QStringLiteral("Cannot reach the automation server at ") + url + QStringLiteral(": ")))
        << untrusted.toStdString();
    EXPECT_TRUE(untrusted.contains(QStringLiteral("certificate"))) << untrusted.toStdString();

    // Trusted, but issued for "localhost", not for the address dialled.
    RemoteOptions trusting;
    trusting.caFile = m_certificate.certificateFile;
    const QString wrongName = errorConnecting({QStringLiteral("127.0.0.1"), m_server->port(), true}, trusting);
    EXPECT_TRUE(wrongName.startsWith(QStringLiteral("Cannot reach the automation server at https://127.0.0.1:")))
        << wrongName.toStdString();
    EXPECT_TRUE(wrongName.contains(QStringLiteral("certificate"))) << wrongName.toStdString();
    // Neither refused connection may leave a session behind on the server.
    EXPECT_EQ(m_server->sessionCount(), 0);
}

TEST_F(TlsTest, RegistryEntryAsksForHttpsAndTheCaFileComesFromTheEnvironment) {
    QTemporaryDir registryFolder;
    // Both variables are set before the registry is opened and the object created, because those
    // steps are to pick them up.
    qputenv("QUENZA_CLASS_REGISTRY", registryFolder.filePath(QStringLiteral("classes.ini")).toLocal8Bit());
    qputenv("QUENZA_CA_FILE", m_certificate.certificateFile.toLocal8Bit());
    ClassEntry entry = quenza::test::echoEntry();
    entry.remotePort = m_server->port();
    entry.remoteTls = true;
    ClassRegistry::open().write(entry);

    const std::unique_ptr<Dispatch> object = createObject(EchoClassId, QStringLiteral("localhost"));
    QVariantList none;
    EXPECT_EQ(object->invoke(QStringLiteral("QtObjectFollows"), none), QVariant(true));
    // The environment belongs to the whole process, so the variables are removed before other
    // tests run.
    qunsetenv("QUENZA_CA_FILE");
    qunsetenv("QUENZA_CLASS_REGISTRY");
}

TEST(TlsServer, UnreadableCertificateIsRefusedAtStart) {
    QTemporaryDir folder;
    DispatchServer::Options options;
    options.certificateFile = folder.filePath(QStringLiteral("missing.crt"));
    options.privateKeyFile = folder.filePath(QStringLiteral("missing.key"));
    // The factory yields no object, which does not matter here: start must throw before a client
    // could ask for one. Construction stands outside the check, so only start is expected to fail.
    DispatchServer server([](const QString &, const QString &) { return std::unique_ptr<Dispatch>(); }, options);
    EXPECT_THROW(server.start(), quenza::Error);
}

} // namespace
