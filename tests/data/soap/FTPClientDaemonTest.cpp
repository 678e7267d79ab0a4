/*
 * Runs the FTP client against the built service process, which in turn works with a test FTP
 * server, so a download crosses two real connections. The fixture writes one file into a temporary
 * tree, starts the FTP server over that tree, then starts the service, and configure() hands both
 * addresses to a client. The tests check where a call goes when the client has no URL, and that a
 * streamed download arrives byte for byte and survives a later failure.
 */
#include "data/FTPClientLibrary.h"

#include "support/TestEnvironment.h"
#include "support/ftp/FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using quenza::test::FtpServerMode;
using quenza::test::FtpTestServer;
using namespace Qt::StringLiterals;

namespace {

// The built file-transfer service on a port it picks; it prints "listening on HOST:PORT/PATH" first.
class ServiceProcess {
public:
    // Port 0 leaves the choice to the process, so the address is known only once a whole line can
    // be read. A line ending in HOST:40123/PATH gives that text with the http scheme in front. If
    // the process exits or stays silent for 30 seconds, the loop ends, nothing matches, and the
    // URL stays empty while the line and standard error are kept to explain why.
    ServiceProcess() {
        m_process.setProgram(quenza::test::builtBinary(u"quenza-ftpservice"_s));
        m_process.setArguments({u"--port"_s, u"0"_s});
        m_process.start();
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        static const QRegularExpression listening(u"^listening on (\\S+)$"_s);
        const auto match = listening.match(line);
        m_url = match.hasMatch() ? u"http://"_s + match.captured(1) : QString();
        if (m_url.isEmpty())
            m_startError = line + QString::fromUtf8(m_process.readAllStandardError());
    }
    ~ServiceProcess() {
        m_process.terminate();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }
    const QString &url() const { return m_url; }
    const QString &startError() const { return m_startError; }

private:
    QProcess m_process;
    QString m_url;
    QString m_startError;
};

// The i / 977 term shifts the sequence by one every 977 bytes: index 977 gives 80 where i * 31
// alone gives 79. Without it the content would repeat every 256 bytes, and swapped blocks would
// compare equal.
QByteArray payrollFile(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 977) % 256);
    return bytes;
}

class FTPClientWithService : public ::testing::Test {
protected:
    void SetUp() override {
        const auto kind = FtpTestServer::preferredKind(FtpServerMode::Plain);
        QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, kind);
        ASSERT_TRUE(m_tree.isValid());
        QDir(m_tree.path()).mkpath(u"NORTE"_s);
        QFile file(m_tree.filePath(u"NORTE/nomina.bin"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(m_content);
        file.close();
        m_endpoint = m_ftp.start(m_tree.path(), FtpServerMode::Plain, kind);
        m_service = std::make_unique<ServiceProcess>();
        // A fatal failure here keeps googletest from running the test body, so the tests can use
        // m_service without a null check.
        ASSERT_FALSE(m_service->url().isEmpty()) << m_service->startError().toStdString();
    }

    void configure(TFTPClientCustomObject &client) const {
        client.URL = m_service->url();
        client.Host = m_endpoint.host;
        client.Port = QString::number(m_endpoint.port);
        client.User = m_endpoint.user;
        client.Password = m_endpoint.password;
    }

    const QByteArray m_content = payrollFile(2 * 1024 * 1024 + 1);
    // Members are destroyed in reverse order: the service ends first, then the FTP server, and the
    // folder it serves goes last.
    QTemporaryDir m_tree;
    FtpTestServer m_ftp;
    quenza::test::FtpServerEndpoint m_endpoint;
    std::unique_ptr<ServiceProcess> m_service;
};

} // namespace

TEST_F(FTPClientWithService, EmptyUrlReachesTheServiceOnItsConfiguredPort) {
    // The client keeps its empty URL, so the port can reach it only through this variable. The
    // check below is an EXPECT, which does not return, so the variable is removed even when it
    // fails.
    qputenv("QUENZA_FTPSERVICE_PORT", QByteArray::number(QUrl(m_service->url()).port()));
    TFTPClientCustomObject client;
    EXPECT_EQ(client.IsServiceOnline().CODIGO_SALIDA.get(), 0)
        << client.SALIDA().DESCRIPCION_SALIDA.get().toStdString();
    qunsetenv("QUENZA_FTPSERVICE_PORT");
}

TEST_F(FTPClientWithService, StreamedDownloadWritesTheWholeFileAndKeepsItOnFailure) {
    TFTPClientCustomObject client;
    configure(client);
    client.Directory = u"/NORTE"_s;
    // Leaves the outcome at 0, so the 1 expected after the missing file must come from that
    // download.
    ASSERT_EQ(client.GetDirectoryRemoteFtpHost().CODIGO_SALIDA.get(), 0)
        << client.SALIDA().DESCRIPCION_SALIDA.get().toStdString();

    const QString target = QDir(quenza::test::privateRoot()).filePath(u"nomina.bin"_s);
    client.Directory = u"/NORTE/nomina.bin"_s;
    ASSERT_TRUE(client.DownloadFileFromFtpHostToFile(target)) << client.SALIDA().DESCRIPCION_SALIDA.get().toStdString();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == m_content);
    file.close();

    // The same target is used again with a remote name that does not exist, to show that a failed
    // transfer does not truncate or remove the local file.
    client.Directory = u"/NORTE/no_existe.bin"_s;
    EXPECT_FALSE(client.DownloadFileFromFtpHostToFile(target));
    EXPECT_EQ(client.SALIDA().CODIGO_SALIDA.get(), 1);
    EXPECT_FALSE(client.SALIDA().DESCRIPCION_SALIDA.get().isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), m_content.size()) << "the earlier download is kept";
}
