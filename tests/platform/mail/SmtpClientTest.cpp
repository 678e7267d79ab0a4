// The SMTP client against a loopback SMTP server run by the test.

#include "SmtpTestServer.h"

#include "platform/ProfileFile.h"
#include "platform/mail/SmtpClient.h"
#include "platform/mail/SmtpError.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using quenza::mail::MailMessage;
using quenza::mail::MailSettings;
using quenza::mail::SmtpClient;
using quenza::test::SmtpTestServer;

// Settings for a server on this machine. The 20 s timeout is longer than the 10 s the test server
// waits for a line, so a silent exchange ends on the server's side first.
MailSettings loopback(quint16 port) {
    MailSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.timeout = std::chrono::seconds(20);
    return settings;
}

// The accents in the sender's name and the subject force the client to encode those headers, since
// they cannot go out as plain ASCII.
MailMessage note(const QStringList &attachments = {}) {
    MailMessage message;
    message.fromName = QStringLiteral("Ana Pérez");
    message.fromAddress = QStringLiteral("ana@example.test");
    message.to = {QStringLiteral("luis@example.test")};
    message.subject = QStringLiteral("Revisión de nómina");
    message.body = QStringLiteral("Fecha: 22/12/2026\r1: primera línea");
    message.attachments = attachments;
    return message;
}

// Follows one mail from the client to what the server stored: login, envelope, encoded headers and
// attachment.
TEST(SmtpClientTest, SendsTheMessageWithLoginAndBase64Attachment) {
    QTemporaryDir folder;
    const QString attachment = folder.filePath(QStringLiteral("resumen.txt"));
    {
        // The inner block closes the file, so its content is on disk before the client reads it.
        QFile file(attachment);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("contenido del adjunto\n");
    }
    SmtpTestServer server(QStringLiteral("ana@example.test"), QStringLiteral("secreto"));
    SmtpClient client(loopback(server.port()));
    client.setCredentials(QStringLiteral("ana@example.test"), QStringLiteral("secreto"));
    client.send(note({attachment}));

    // received() returns a copy. It is kept in a variable because the reference below points into
    // it.
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1);
    const SmtpTestServer::Received &mail = received.first();
    EXPECT_EQ(mail.login, QStringLiteral("ana@example.test"));
    EXPECT_EQ(mail.password, QStringLiteral("secreto"));
    EXPECT_EQ(mail.from, QStringLiteral("ana@example.test"));
    EXPECT_EQ(mail.recipients, QStringList{QStringLiteral("luis@example.test")});
    // The expected text stops before the end mark of the encoded word, so it checks the charset,
    // the encoding and the content.
    const QByteArray subject = "Subject: =?UTF-8?B?" + QStringLiteral("Revisión de nómina").toUtf8().toBase64();
    const QByteArray from =
        "From: =?UTF-8?B?" + QStringLiteral("Ana Pérez").toUtf8().toBase64() + "?= <ana@example.test>";
    EXPECT_TRUE(mail.data.contains(subject)) << mail.data.constData();
    EXPECT_TRUE(mail.data.contains(from));
    EXPECT_TRUE(mail.data.contains("multipart/mixed"));
    EXPECT_TRUE(mail.data.contains("filename=\"resumen.txt\""));
    // The 22 bytes become 32 Base64 characters, less than the 76 a MIME line may hold, so no line
    // break splits the text searched for.
    EXPECT_TRUE(mail.data.contains(QByteArray("contenido del adjunto\n").toBase64()));
}

// Credentials are set on purpose: with authenticate off they must not be used. An empty login on
// the server shows that no AUTH command came with one.
TEST(SmtpClientTest, ServerWithoutLoginGetsNoAuthentication) {
    SmtpTestServer server;
    MailSettings settings = loopback(server.port());
    settings.authenticate = false;
    SmtpClient client(settings);
    client.setCredentials(QStringLiteral("ana@example.test"), QStringLiteral("secreto"));
    client.send(note());
    ASSERT_EQ(server.received().size(), 1);
    EXPECT_TRUE(server.received().first().login.isEmpty());
}

// Three ways to fail, one error type: a password the server rejects, a port with no listener, and
// STARTTLS asked of a server that does not offer it. The message may reach the user or a log, so
// it must not carry the password.
TEST(SmtpClientTest, ConnectionFailuresAreConnectErrorsWithoutThePassword) {
    SmtpTestServer server(QStringLiteral("ana@example.test"), QStringLiteral("otra"));
    quint16 closedPort = 0;
    {
        // Port 0 lets the system choose a free port; the probe closes at the end of the block,
        // leaving a port number with no listener.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    MailSettings startTls = loopback(server.port());
    startTls.useStartTls = true; // the test server offers no STARTTLS: the mail must not go in clear
    for (const MailSettings &settings : {loopback(server.port()), loopback(closedPort), startTls}) {
        SmtpClient client(settings);
        client.setCredentials(QStringLiteral("ana@example.test"), QStringLiteral("secreto"));
        // A plain try is used because the message has to be examined. An exception of another type
        // is not caught here and fails the test.
        try {
            client.send(note());
            ADD_FAILURE() << "sent through port " << settings.port;
        } catch (const quenza::mail::SmtpConnectError &error) {
            EXPECT_FALSE(error.message().contains(QStringLiteral("secreto"))) << error.what();
        }
    }
    EXPECT_TRUE(server.received().isEmpty());
}

// The bad path has to surface as an Error from send(), with no mail delivered without its
// attachment.
TEST(SmtpClientTest, MissingAttachmentIsRefusedBeforeConnecting) {
    SmtpTestServer server;
    SmtpClient client(loopback(server.port()));
    EXPECT_THROW(client.send(note({QStringLiteral("/nonexistent/archivo.pdf")})), quenza::Error);
    EXPECT_TRUE(server.received().isEmpty());
}

// First the defaults, read before the file has any entry, then the values written to it.
TEST(SmtpClientTest, SettingsComeFromSectionCorreo) {
    QTemporaryDir folder;
    quenza::ProfileFile profile(folder.filePath(QStringLiteral("Textos.ini")));
    EXPECT_EQ(MailSettings::fromProfile(profile).port, 25);
    EXPECT_TRUE(MailSettings::fromProfile(profile).authenticate);
    // Written under "Correo" while the next keys use "CORREO"; all are read back together, so the
    // section's case does not matter.
    profile.writeString(QStringLiteral("Correo"), QStringLiteral("SERVIDOR"), QStringLiteral("smtp.example.test"));
    profile.writeInteger(QStringLiteral("CORREO"), QStringLiteral("PORT"), 465);
    // A lower-case "s" must count as yes, like the capital one.
    profile.writeString(QStringLiteral("CORREO"), QStringLiteral("USEASSL"), QStringLiteral("s"));
    profile.writeString(QStringLiteral("CORREO"), QStringLiteral("USETLS"), QStringLiteral("N"));
    // Turns authentication off: the flag works in the opposite sense to the field it sets.
    profile.writeString(QStringLiteral("CORREO"), QStringLiteral("USEAEXCHANGE"), QStringLiteral("S"));
    const MailSettings settings = MailSettings::fromProfile(profile);
    EXPECT_EQ(settings.host, QStringLiteral("smtp.example.test"));
    EXPECT_EQ(settings.port, 465);
    EXPECT_TRUE(settings.useSsl);
    EXPECT_FALSE(settings.useStartTls);
    EXPECT_FALSE(settings.authenticate);
}

} // namespace
