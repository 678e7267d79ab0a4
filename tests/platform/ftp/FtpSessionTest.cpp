// The direct FTP client against real servers on loopback.

#include "ConnectProxy.h"
#include "platform/ftp/FtpError.h"
#include "platform/ftp/FtpSession.h"
#include "platform/ftp/FtpSession_p.h"
#include "support/ftp/FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTcpServer>

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quenza::ftp {
namespace {

using test::FtpServerEndpoint;
using test::FtpServerKind;
using test::FtpServerMode;
using test::FtpTestServer;

// The accented letter makes this name differ between encodings, so a store under it also checks
// how names are sent.
const QString dualConditionFile = QStringLiteral("WPZ_PERSONAL DE DOBLE CONDICIÓN.INF");

// Returns void because the ASSERT macros need it. A failed ASSERT leaves this function but not the
// test that called it.
void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

// The marker text keeps a file that cannot be opened apart from an empty one, and shows up in the
// failure message of a comparison.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Bytes that a text-mode transfer or a wrong encoding would change.
QByteArray binaryContent(qsizetype size) {
    // The factor 7 is odd, so the values run through all 256 bytes, and i / 251 shifts the pattern
    // so that it does not simply repeat every 256 bytes: at i = 251 the value is (1757 + 1) % 256
    // = 222 instead of 221. A block that is lost, doubled or moved therefore tends to show.
    QByteArray content(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        content[i] = static_cast<char>((i * 7 + i / 251) % 256);
    // Four bytes replace four, so the size stays as asked as long as it is at least 4.
    content.replace(0, 4, "\r\n\n\r");
    return content;
}

// The CA file is filled in for each mode, so a test that wants an untrusted server must clear it.
// The pause between attempts is zero to keep tests that fail to connect quick.
FtpSettings settingsFor(const FtpServerEndpoint &endpoint, TlsSupport tls, bool passive = true) {
    FtpSettings settings;
    settings.host = endpoint.host;
    settings.port = endpoint.port;
    settings.user = endpoint.user;
    settings.password = endpoint.password;
    settings.tlsSupport = tls;
    settings.caFile = endpoint.caFile;
    settings.passive = passive;
    settings.retryPause = std::chrono::milliseconds(0);
    return settings;
}

bool anyContains(const QStringList &texts, const QString &part) {
    return std::any_of(texts.begin(), texts.end(), [&](const QString &text) { return text.contains(part); });
}

// What a session reported through its signals.
struct SessionEvents {
    QStringList status;
    QStringList tlsStatus;
    QStringList tlsInformation;
    // Starts at -1, so a session that never reported progress differs from one that reported 0 of
    // 0.
    std::pair<qint64, qint64> lastProgress{-1, -1}; // done, total

    // Must be built before connectToServer() to catch its messages. The lambdas hold this and stay
    // connected as long as the session lives, so the object must stay where it was made and
    // outlast the operations it watches.
    explicit SessionEvents(FtpSession &session) {
        QObject::connect(&session, &FtpSession::transferProgress, [this](qint64 done, qint64 total) {
            lastProgress = {done, total};
        });
        QObject::connect(&session, &FtpSession::statusChanged, [this](const QString &text) { status << text; });
        QObject::connect(&session, &FtpSession::tlsStatusChanged, [this](const QString &text) { tlsStatus << text; });
        QObject::connect(&session, &FtpSession::tlsInformation,
                         [this](const QString &text) { tlsInformation << text; });
    }
};

// What the server offers and what the client asks for are separate, so a row can pair a plain
// server with a client that would like TLS. The name becomes part of the test's name, where
// googletest accepts no blanks or punctuation.
struct SessionCase {
    const char *name;
    FtpServerKind kind;
    FtpServerMode serverMode;
    TlsSupport tls;
    bool passive;
};

// Gives each test a fresh directory tree served by its own server, plus a second directory for the
// files to upload. Tests compare what the session reports with what lies in the tree on disk, so a
// wrong answer from the client cannot hide a wrong transfer.
class FtpSessionTest : public testing::TestWithParam<SessionCase> {
protected:
    void SetUp() override {
        // A skip in SetUp() also keeps the test body from running.
        QUENZA_SKIP_UNLESS_FTP_SERVER(GetParam().serverMode, GetParam().kind);
        ASSERT_TRUE(tree.isValid());
        ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("NORTE/Resultados")));
        ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("SUR")));
        // The store test replaces this file and expects nothing of the old text to remain.
        writeFile(tree.filePath(QStringLiteral("NORTE/Resultados/A120524NORTE.nap")), "old contents");
        endpoint = server.start(tree.path(), GetParam().serverMode, GetParam().kind);
        settings = settingsFor(endpoint, GetParam().tls, GetParam().passive);
    }

    // Members are destroyed in reverse order, so the server goes before the directory it serves.
    // Keep tree declared ahead of server.
    QTemporaryDir tree;
    QTemporaryDir local;
    FtpTestServer server;
    FtpServerEndpoint endpoint;
    FtpSettings settings;
};

// Goes through a whole working session in order; the later steps rely on the directory and files
// the earlier ones left.
TEST_P(FtpSessionTest, WalksTheTreeListsAndStoresFilesOverOneSession) {
    FtpSession session;
    SessionEvents events(session);
    ASSERT_NO_THROW(session.connectToServer(settings)) << server.log().toStdString();
    EXPECT_TRUE(session.isConnected());
    EXPECT_EQ(session.currentDirectory(), QStringLiteral("/"));
    EXPECT_TRUE(anyContains(events.status, QStringLiteral("Conectado con")));

    const QStringList root = session.list();
    EXPECT_TRUE(anyContains(root, QStringLiteral("NORTE"))) << root.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(anyContains(root, QStringLiteral("SUR")));

    // Two relative changes add up: the session must report the full path, not the last name given.
    session.changeDirectory(QStringLiteral("NORTE"));
    session.changeDirectory(QStringLiteral("Resultados"));
    EXPECT_EQ(session.currentDirectory(), QStringLiteral("/NORTE/Resultados"));
    EXPECT_TRUE(anyContains(session.list(), QStringLiteral("A120524NORTE.nap")));

    // A new file with a non-ASCII name, and a replacement of an existing one, both byte for byte.
    const QByteArray content = binaryContent(3 * 1024 * 1024 + 17);
    // 3145745 bytes: large enough for many blocks, and the odd 17 bytes make the last block a
    // short one.
    writeFile(local.filePath(QStringLiteral("upload.bin")), content);
    session.store(local.filePath(QStringLiteral("upload.bin")), dualConditionFile);
    EXPECT_EQ(readFile(tree.filePath(QStringLiteral("NORTE/Resultados/") + dualConditionFile)), content);
    // The last signal must report the transfer as complete, with done and total both equal to the
    // file size.
    EXPECT_EQ(events.lastProgress, std::make_pair(content.size(), content.size()));
    writeFile(local.filePath(QStringLiteral("new.nap")), "new contents\r\n");
    // The new text is longer than the old by two bytes and ends in CR LF, which a text-mode
    // transfer could change.
    session.store(local.filePath(QStringLiteral("new.nap")), QStringLiteral("A120524NORTE.nap"));
    EXPECT_EQ(readFile(tree.filePath(QStringLiteral("NORTE/Resultados/A120524NORTE.nap"))),
              QByteArray("new contents\r\n"));
    EXPECT_TRUE(anyContains(session.list(), dualConditionFile));

    session.changeDirectoryUp();
    session.changeDirectoryUp();
    EXPECT_EQ(session.currentDirectory(), QStringLiteral("/"));
    // An absolute path is taken as it stands, not added to the current directory.
    session.changeDirectory(QStringLiteral("/SUR"));
    EXPECT_EQ(session.currentDirectory(), QStringLiteral("/SUR"));
    session.store(local.filePath(QStringLiteral("new.nap")), QStringLiteral("A120524SUR.nap"));
    EXPECT_EQ(readFile(tree.filePath(QStringLiteral("SUR/A120524SUR.nap"))), QByteArray("new contents\r\n"));

    session.disconnectFromServer();
    EXPECT_FALSE(session.isConnected());
    // After a disconnect the object still exists but refuses to work, rather than connecting again
    // by itself.
    EXPECT_THROW(session.list(), FtpError);
}

TEST_P(FtpSessionTest, RefusedChangeOfDirectoryNamesCwdAndTheServerReplyAndKeepsTheSession) {
    FtpSession session;
    ASSERT_NO_THROW(session.connectToServer(settings)) << server.log().toStdString();
    session.changeDirectory(QStringLiteral("NORTE"));
    try {
        // The name is relative to /NORTE, and the message must give the joined path /NORTE/XXXX so
        // the user can see where the client looked. The server's reply, which starts with 550, has
        // to close the message.
        session.changeDirectory(QStringLiteral("XXXX"));
        FAIL() << "a missing directory was accepted";
    } catch (const FtpError &error) {
        EXPECT_TRUE(error.message().toUpper().contains(QStringLiteral("CWD FAILED"))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("/NORTE/XXXX"))) << error.what();
        EXPECT_TRUE(error.serverReply().startsWith(QStringLiteral("550"))) << error.what();
        EXPECT_TRUE(error.message().endsWith(error.serverReply())) << error.what();
    }
    // A refused change must leave the old directory in force, and the following list() shows that
    // the connection still works too.
    EXPECT_EQ(session.currentDirectory(), QStringLiteral("/NORTE"));
    EXPECT_TRUE(anyContains(session.list(), QStringLiteral("Resultados")));
}

TEST_P(FtpSessionTest, ReportsTheNegotiatedTlsVersionForTheAskedMethod) {
    // An outdated method is asked for on purpose. The session must still settle on TLS 1.2 or 1.3,
    // and tell the user in the information text which method had been asked for.
    settings.sslMethod = SslMethod::SslV3;
    FtpSession session;
    SessionEvents events(session);
    ASSERT_NO_THROW(session.connectToServer(settings)) << server.log().toStdString();
    // On a plain server there is no certificate to describe. A client that asked for optional TLS
    // must be told that it got none; one that did not ask gets no such check here.
    if (GetParam().serverMode == FtpServerMode::Plain) {
        EXPECT_TRUE(events.tlsInformation.isEmpty());
        if (GetParam().tls == TlsSupport::Explicit) {
            EXPECT_TRUE(anyContains(events.tlsStatus, QStringLiteral("Sin TLS")))
                << events.tlsStatus.join(QLatin1Char(' ')).toStdString();
        }
        return;
    }
    // One connection gives one status line; the index used next depends on that, hence the fatal
    // check.
    ASSERT_EQ(events.tlsStatus.size(), 1);
    EXPECT_TRUE(events.tlsStatus[0].contains(QStringLiteral("TLSv1.2")) ||
                events.tlsStatus[0].contains(QStringLiteral("TLSv1.3")))
        << events.tlsStatus[0].toStdString();
    EXPECT_TRUE(anyContains(events.tlsInformation, QStringLiteral("\"SSL v3\"")))
        << events.tlsInformation.join(QLatin1Char(' ')).toStdString();
    // Either spacing around the equals sign is accepted, since TLS libraries differ in how they
    // write a certificate's subject.
    EXPECT_TRUE(anyContains(events.tlsInformation, QStringLiteral("CN = localhost")) ||
                anyContains(events.tlsInformation, QStringLiteral("CN=localhost")));
}

// The rows cross server, TLS mode and passive or active data connections. In active mode the
// server connects back to the client, so those rows exercise the other way of opening a data
// connection. The lambda names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Servers, FtpSessionTest,
    testing::Values(
        SessionCase{"VsftpdPlainPassive", FtpServerKind::Vsftpd, FtpServerMode::Plain, TlsSupport::NotSupported, true},
        SessionCase{"VsftpdPlainActive", FtpServerKind::Vsftpd, FtpServerMode::Plain, TlsSupport::NotSupported, false},
        SessionCase{"VsftpdPlainWithOptionalTls", FtpServerKind::Vsftpd, FtpServerMode::Plain, TlsSupport::Explicit,
                    true},
        SessionCase{"VsftpdExplicitTls", FtpServerKind::Vsftpd, FtpServerMode::ExplicitTls, TlsSupport::Explicit, true},
        SessionCase{"VsftpdRequiredTlsActive", FtpServerKind::Vsftpd, FtpServerMode::ExplicitTls, TlsSupport::Required,
                    false},
        SessionCase{"VsftpdImplicitTls", FtpServerKind::Vsftpd, FtpServerMode::ImplicitTls, TlsSupport::Implicit, true},
        SessionCase{"PyftpdlibPlainPassive", FtpServerKind::Pyftpdlib, FtpServerMode::Plain, TlsSupport::NotSupported,
                    true},
        SessionCase{"PyftpdlibPlainActive", FtpServerKind::Pyftpdlib, FtpServerMode::Plain, TlsSupport::NotSupported,
                    false}),
    [](const testing::TestParamInfo<SessionCase> &row) { return std::string(row.param.name); });

// Connections that must fail, each with the reason the user needs to see.
TEST(FtpSessionFailureTest, RefusesLoginsAndTlsMismatchesWithTheirReason) {
    // The expected text is a fragment of the reason that must reach the user, such as the 530
    // reply of a refused login.
    struct Case {
        const char *name;
        FtpServerMode serverMode;
        TlsSupport tls;
        bool trustServer;
        bool wrongPassword;
        const char *expected;
    };
    const Case cases[] = {
        {"wrong password", FtpServerMode::Plain, TlsSupport::NotSupported, true, true, "530"},
        {"plain login on a TLS-only server", FtpServerMode::ExplicitTls, TlsSupport::NotSupported, true, false, "530"},
        {"required TLS on a plain server", FtpServerMode::Plain, TlsSupport::Required, true, false, "SSL level"},
        {"certificate not trusted", FtpServerMode::ExplicitTls, TlsSupport::Required, false, false, "certificate"},
        {"implicit TLS certificate not trusted", FtpServerMode::ImplicitTls, TlsSupport::Implicit, false, false,
         "certificate"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The server is chosen by the mode it has to offer, so a row does not depend on one
        // particular program.
        const FtpServerKind kind = FtpTestServer::preferredKind(row.serverMode);
        if (!FtpTestServer::unavailableReason(row.serverMode, kind).isEmpty()) {
            GTEST_SKIP() << FtpTestServer::unavailableReason(row.serverMode, kind).toStdString();
        }
        QTemporaryDir tree;
        FtpTestServer server;
        const FtpServerEndpoint endpoint = server.start(tree.path(), row.serverMode, kind);
        FtpSettings settings = settingsFor(endpoint, row.tls);
        if (!row.trustServer)
            settings.caFile.clear();
        // The real password stays a part of the wrong one, so the later check that the message
        // does not contain it covers the wrong password as well.
        if (row.wrongPassword)
            settings.password += QStringLiteral("-wrong");

        FtpSession session;
        SessionEvents events(session);
        try {
            session.connectToServer(settings);
            ADD_FAILURE() << "the connection was accepted";
        } catch (const FtpError &error) {
            // The message opens with the action and the server, and the cause must follow
            // somewhere after it.
            EXPECT_TRUE(
                error.message().startsWith(QStringLiteral("No se pudo conectar con el servidor FTP 127.0.0.1:")))
                << error.what();
            EXPECT_TRUE(error.message().contains(QString::fromLatin1(row.expected))) << error.what();
            EXPECT_FALSE(error.message().contains(endpoint.password)) << error.what();
        }
        EXPECT_FALSE(session.isConnected());
        // None of these gets better by trying again.
        EXPECT_EQ(events.status.filter(QStringLiteral("Conectando")).size(), 1)
            << events.status.join(QLatin1Char(' ')).toStdString();
    }
}

// Stores and lists through a proxy on loopback, and then checks both the file and the number of
// tunnels, because a client that ignored the proxy would still deliver the file.
TEST(FtpSessionProxyTest, TunnelsControlAndDataConnectionsThroughTheProxy) {
    const FtpServerKind kind = FtpTestServer::preferredKind(FtpServerMode::Plain);
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, kind);
    QTemporaryDir tree;
    QTemporaryDir local;
    writeFile(local.filePath(QStringLiteral("a.nap")), "through the proxy");
    FtpTestServer server;
    test::ConnectProxy proxy;
    FtpSettings settings = settingsFor(server.start(tree.path(), FtpServerMode::Plain, kind), TlsSupport::NotSupported);
    settings.proxyHost = QStringLiteral("127.0.0.1");
    settings.proxyPort = proxy.port();
    {
        // The inner block ends the session before the proxy is destroyed. The proxy's destructor
        // joins its relay threads, and these run until one side of the tunnel closes.
        FtpSession session;
        session.connectToServer(settings);
        session.store(local.filePath(QStringLiteral("a.nap")), QStringLiteral("a.nap"));
        EXPECT_TRUE(anyContains(session.list(), QStringLiteral("a.nap")));
    }
    EXPECT_EQ(readFile(tree.filePath(QStringLiteral("a.nap"))), QByteArray("through the proxy"));
    // One tunnel for control, one for the data of store() and one for that of list() make 3. The
    // check allows more, so extra data connections do not fail the test.
    EXPECT_GE(proxy.tunnelsOpened(), 3); // the control connection and two data connections
}

TEST(FtpSessionFailureTest, RetriesAnUnreachableServerTheConfiguredNumberOfTimes) {
    QTcpServer placeholder; // a port that is surely free once this closes
    ASSERT_TRUE(placeholder.listen(QHostAddress::LocalHost, 0));
    const int port = placeholder.serverPort();
    // Nothing listens on the port from here on, so each attempt is refused at once and the test
    // does not wait for a timeout.
    placeholder.close();

    FtpSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.connectAttempts = 3;
    settings.retryPause = std::chrono::milliseconds(0);
    FtpSession session;
    SessionEvents events(session);
    EXPECT_THROW(session.connectToServer(settings), FtpError);
    // Comparing the whole list checks the count, the order and the wording: three attempts,
    // numbered from 1, and no fourth.
    EXPECT_EQ(events.status.filter(QStringLiteral("Conectando")),
              QStringList({QStringLiteral("Conectando con 127.0.0.1:%1 (intento 1 de 3)...").arg(port),
                           QStringLiteral("Conectando con 127.0.0.1:%1 (intento 2 de 3)...").arg(port),
                           QStringLiteral("Conectando con 127.0.0.1:%1 (intento 3 de 3)...").arg(port)}));
    EXPECT_FALSE(session.isConnected());
}

TEST(FtpSessionFailureTest, GivesUpOnAServerThatNeverGreetsAfterTheResponseTimeout) {
    QTcpServer silent; // the system completes the connection, but no greeting ever comes
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    FtpSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = silent.serverPort();
    settings.connectAttempts = 2;
    settings.retryPause = std::chrono::milliseconds(0);
    // Short enough to keep the test quick: two attempts at one second each take about two seconds.
    settings.responseTimeout = std::chrono::milliseconds(1000);
    FtpSession session;
    SessionEvents events(session);
    try {
        session.connectToServer(settings);
        FAIL() << "a silent server was accepted";
    } catch (const FtpError &error) {
        EXPECT_EQ(error.transportCode(), CURLE_OPERATION_TIMEDOUT) << error.what();
    }
    // A timeout is worth another try, unlike the refused logins above, so both attempts must
    // appear.
    EXPECT_EQ(events.status.filter(QStringLiteral("Conectando")).size(), 2);
}

// A session left alone for longer than the response timeout (the user reads the results, another
// job runs) and then sent back into the directory it is in must not report a timeout: the server
// was never asked anything during the pause. The pause is what the case is about; it is far
// shorter than the time libcurl keeps an idle connection, so the connection is reused.
TEST(FtpSessionFailureTest, ReturnsToTheCurrentDirectoryAfterAPauseLongerThanTheResponseTimeout) {
    const FtpServerKind kind = FtpTestServer::preferredKind(FtpServerMode::Plain);
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, kind);
    QTemporaryDir tree;
    ASSERT_TRUE(QDir(tree.path()).mkdir(QStringLiteral("XXSUR")));
    FtpTestServer server;
    FtpSettings settings = settingsFor(server.start(tree.path(), FtpServerMode::Plain, kind), TlsSupport::NotSupported);
    // Must stay below the 3000 ms pause in the loop, or the case would no longer cover a pause
    // longer than the timeout.
    settings.responseTimeout = std::chrono::milliseconds(2000);
    FtpSession session;
    session.connectToServer(settings);
    // The root is tried as well as a named directory, since changing into either while already
    // there may take a different path in the client.
    for (const QString &directory : {QStringLiteral("/XXSUR"), QStringLiteral("/")}) {
        session.changeDirectory(directory);
        QThread::msleep(3000);
        EXPECT_NO_THROW(session.changeDirectory(directory)) << directory.toStdString() << "\n"
                                                            << server.log().toStdString();
        EXPECT_EQ(session.currentDirectory(), directory);
    }
}

TEST(FtpSessionFailureTest, OperationsWithoutASessionOrWithBadNamesFailBeforeSendingAnything) {
    FtpSession closed;
    EXPECT_THROW(closed.changeDirectory(QStringLiteral("/")), FtpError);
    EXPECT_THROW(closed.list(), FtpError);
    EXPECT_THROW(closed.store(QStringLiteral("/etc/hostname"), QStringLiteral("x")), FtpError);
    closed.disconnectFromServer(); // harmless twice
    closed.disconnectFromServer();
    // Default settings name no host, so the call must fail by itself with no server running.
    EXPECT_THROW(closed.connectToServer(FtpSettings{}), FtpError); // no server named
    EXPECT_FALSE(closed.isConnected());

    const FtpServerKind kind = FtpTestServer::preferredKind(FtpServerMode::Plain);
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, kind);
    QTemporaryDir tree;
    QTemporaryDir local;
    writeFile(local.filePath(QStringLiteral("a.nap")), "a");
    FtpTestServer server;
    FtpSession session;
    session.connectToServer(
        settingsFor(server.start(tree.path(), FtpServerMode::Plain, kind), TlsSupport::NotSupported));
    // A CR LF ends a command on the FTP control connection, so this name would be read as a store
    // of "x" followed by a separate delete command.
    EXPECT_THROW(session.store(local.filePath(QStringLiteral("a.nap")), QStringLiteral("x\r\nDELE y")), Error);
    // The remote name has to be a plain file name; a path that climbs out of the current directory
    // is refused.
    EXPECT_THROW(session.store(local.filePath(QStringLiteral("a.nap")), QStringLiteral("../a.nap")), Error);
    EXPECT_THROW(session.store(local.filePath(QStringLiteral("missing.nap")), QStringLiteral("b.nap")), Error);
    EXPECT_THROW(session.changeDirectory(QStringLiteral("x\r\nRMD y")), Error);
    // The empty tree shows that none of the four refused calls created anything on the server.
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// What a store cut off by a dropped connection or a crash leaves on the server: the beginning of
// the file under the hidden name its upload travels under. Those bytes are marked here, so the
// result shows that only the rest was sent.
TEST_P(FtpSessionTest, UploadResumesFromWhatTheServerKeptUnderTheHiddenName) {
    // 2097157 bytes. The planted part covers the first 1048576, which leaves 1048581 to send.
    const QByteArray content = binaryContent(2 * 1024 * 1024 + 5);
    const QString localFile = local.filePath(QStringLiteral("r.bin"));
    writeFile(localFile, content);
    const qsizetype kept = 1024 * 1024;
    // The name comes from the client's own function, given the local path, the remote path and the
    // size, so the planted file is the one store() will look for. The test itself relies just on
    // the leading dot and the file name in it.
    const QString partial =
        FtpSessionPrivate::partialUploadName(localFile, QStringLiteral("/SUR/r.bin"), content.size());
    EXPECT_TRUE(partial.startsWith(QStringLiteral(".r.bin."))) << partial.toStdString();
    // The filler differs from the real content. If the client sent the whole file, the filler
    // would vanish; if it started at the wrong place, the length or the joint would be off.
    writeFile(tree.filePath(QStringLiteral("SUR/") + partial), QByteArray(kept, 'K'));
    writeFile(tree.filePath(QStringLiteral("SUR/r.bin")), "old");
    // SetUp() started the server before these two files existed, so the tree is handed over once
    // they are in place and before the session needs them.
    server.handOverTree();

    FtpSession session;
    SessionEvents events(session);
    ASSERT_NO_THROW(session.connectToServer(settings)) << server.log().toStdString();
    session.changeDirectory(QStringLiteral("/SUR"));
    session.store(localFile, QStringLiteral("r.bin"));
    // Compared inside EXPECT_TRUE so that a failure does not print two files of 2 MiB; the message
    // gives the size and the first bytes instead.
    EXPECT_TRUE(readFile(tree.filePath(QStringLiteral("SUR/r.bin"))) == QByteArray(kept, 'K') + content.mid(kept))
        << "the kept bytes stay, the rest follows them: " << readFile(tree.filePath(QStringLiteral("SUR/r.bin"))).size()
        << " " << readFile(tree.filePath(QStringLiteral("SUR/r.bin"))).left(3).toHex().toStdString()
        << events.status.join(u'\n').toStdString();
    EXPECT_TRUE(anyContains(events.status, QStringLiteral("Reanudando el envío")))
        << events.status.join(u'\n').toStdString();
    // QDir leaves out names with a leading dot unless Hidden is asked for, and a left-over partial
    // file would have such a name.
    EXPECT_EQ(QDir(tree.filePath(QStringLiteral("SUR"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("r.bin")})
        << "the hidden name is gone";

    // The same file again: nothing is kept, so it goes up whole.
    session.store(localFile, QStringLiteral("r.bin"));
    // The real content replaces the filler from before, which shows that the finished file is not
    // taken for a part to continue.
    EXPECT_TRUE(readFile(tree.filePath(QStringLiteral("SUR/r.bin"))) == content)
        << events.status.join(u'\n').toStdString();
}

TEST(FtpSessionFailureTest, ControlCharactersInTheServerUserOrPasswordAreRefusedWithoutShowingThePassword) {
    const FtpServerKind kind = FtpTestServer::preferredKind(FtpServerMode::Plain);
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, kind);
    QTemporaryDir tree;
    writeFile(tree.filePath(QStringLiteral("victim.txt")), "keep me");
    FtpTestServer server;
    const FtpSettings good =
        settingsFor(server.start(tree.path(), FtpServerMode::Plain, kind), TlsSupport::NotSupported);
    // If this text reached the control connection, the server would read the part after the line
    // break as a command of its own.
    const QString injected = QStringLiteral("\r\nDELE /victim.txt");
    struct Row {
        const char *field;
        std::function<void(FtpSettings &)> spoil;
    };
    // Each function spoils one setting of a fresh copy, so a refusal can come from that field
    // alone. The user row also carries the password inside the user name, so a message that quoted
    // the user would show it and fail the check below.
    const std::vector<Row> rows = {
        {"user", [&](FtpSettings &s) { s.user += QStringLiteral("\r\nPASS ") + good.password + injected; }},
        {"password", [&](FtpSettings &s) { s.password += injected; }},
        {"password with NUL", [&](FtpSettings &s) { s.password += QChar(0); }},
        {"host", [&](FtpSettings &s) { s.host += injected; }},
        {"proxy", [&](FtpSettings &s) { s.proxyHost = QStringLiteral("proxy") + injected; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.field);
        FtpSettings settings = good;
        row.spoil(settings);
        FtpSession session;
        SessionEvents events(session);
        try {
            session.connectToServer(settings);
            ADD_FAILURE() << "connected";
        } catch (const FtpError &error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("caracteres de control"))) << error.what();
            EXPECT_FALSE(error.message().contains(good.password)) << error.what();
        }
        EXPECT_FALSE(session.isConnected());
        EXPECT_FALSE(anyContains(events.status, good.password));
    }
    // The file would be gone if any of the added commands had been carried out.
    EXPECT_TRUE(QFileInfo::exists(tree.filePath(QStringLiteral("victim.txt"))));
}

// Servers that will not simply rename the complete upload over the file it replaces.
struct PlacingCase {
    const char *name;
    // Python source text handed to the test server; it must define a class named Handler.
    const char *handler; // pyftpdlib's Handler class
    bool placed;         // whether the new content ends up under the remote name
};

// googletest finds this by argument-dependent lookup and uses it to print the parameter, which
// otherwise appears as raw bytes.
void PrintTo(const PlacingCase &row, std::ostream *out) {
    *out << row.name;
}

// Has no set-up of its own: the handler differs for each row and must be given to the server
// before it starts, so the test body builds everything.
class FtpSessionPlacingTest : public testing::TestWithParam<PlacingCase> {};

// Whatever the server refuses, it keeps the old file or a complete copy of the new one, and a
// failure says where that copy is.
TEST_P(FtpSessionPlacingTest, TheServerNeverLosesBothTheOldFileAndTheNewOne) {
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, FtpServerKind::Pyftpdlib);
    QTemporaryDir tree;
    QTemporaryDir local;
    ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("SUR")));
    writeFile(tree.filePath(QStringLiteral("SUR/r.bin")), "old");
    const QByteArray content = binaryContent(64 * 1024);
    const QString localFile = local.filePath(QStringLiteral("r.bin"));
    writeFile(localFile, content);
    // Worked out beforehand because the failure message must name this very file.
    const QString partial =
        FtpSessionPrivate::partialUploadName(localFile, QStringLiteral("/SUR/r.bin"), content.size());
    FtpTestServer server;
    server.setPyftpdlibHandler(QString::fromLatin1(GetParam().handler));
    const FtpServerEndpoint endpoint = server.start(tree.path(), FtpServerMode::Plain, FtpServerKind::Pyftpdlib);
    FtpSession session;
    SessionEvents events(session);
    ASSERT_NO_THROW(session.connectToServer(settingsFor(endpoint, TlsSupport::NotSupported)))
        << server.log().toStdString();
    session.changeDirectory(QStringLiteral("/SUR"));

    // Stays empty when store() returns normally, so success and refusal can be judged together
    // with the files found on the server.
    QString failure;
    try {
        session.store(localFile, QStringLiteral("r.bin"));
    } catch (const FtpError &error) {
        failure = error.message();
    }

    // Hidden is needed here: in the refused case the one remaining file has a name that starts
    // with a dot.
    const QStringList left = QDir(tree.filePath(QStringLiteral("SUR"))).entryList(QDir::Files | QDir::Hidden);
    if (GetParam().placed) {
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString() << events.status.join(u'\n').toStdString();
        EXPECT_TRUE(readFile(tree.filePath(QStringLiteral("SUR/r.bin"))) == content);
        EXPECT_EQ(left, QStringList{QStringLiteral("r.bin")}) << "the hidden copy is gone";
    } else {
        // The user must be able to find the copy, so the message has to give its full path on the
        // server.
        EXPECT_TRUE(failure.contains(QStringLiteral("la copia completa queda en el servidor como /SUR/") + partial))
            << failure.toStdString();
        // In this case the old r.bin is gone as well, so the hidden copy is all that is left and
        // has to be complete.
        EXPECT_EQ(left, QStringList{partial}) << "no short file under the remote name";
        EXPECT_TRUE(readFile(tree.filePath(QStringLiteral("SUR/") + partial)) == content);
    }
}

// The first handler refuses a rename onto an existing name, so the old file has to make way before
// the new one can take its place. The second refuses all renames, so the content must be stored
// under the real name directly. The third also refuses that: it accepts STOR just for names with a
// leading dot, so the upload succeeds but can never be placed. The Python text starts at the left
// margin because its indentation counts.
INSTANTIATE_TEST_SUITE_P(Servers, FtpSessionPlacingTest,
                         testing::Values(PlacingCase{"RenamesOnlyOntoAFreeName", R"(
class Handler(FTPHandler):
    def ftp_RNTO(self, path):
        if os.path.exists(path):
            return self.respond("550 File exists.")
        return FTPHandler.ftp_RNTO(self, path)
)",
                                                     true},
                                         PlacingCase{"RenamesNothing", R"(
class Handler(FTPHandler):
    def ftp_RNTO(self, path):
        self.respond("550 Rename not allowed.")
)",
                                                     true},
                                         PlacingCase{"RenamesNothingAndRefusesToStoreUnderTheName", R"(
class Handler(FTPHandler):
    def ftp_RNTO(self, path):
        self.respond("550 Rename not allowed.")
    def ftp_STOR(self, file, mode="w"):
        if not os.path.basename(file).startswith("."):
            return self.respond("553 Not allowed.")
        return FTPHandler.ftp_STOR(self, file, mode)
)",
                                                     false}),
                         [](const testing::TestParamInfo<PlacingCase> &row) { return std::string(row.param.name); });

} // namespace
} // namespace quenza::ftp
