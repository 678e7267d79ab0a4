// The FTP test servers, checked with the curl tool so that a fault in the fixture does not hide
// behind (or behind a fault of) our own FTP client.

#include "support/ftp/FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenza::test {
namespace {

// Runs FTP servers as live processes and drives them through curl, judging them by its exit code,
// its printed output and the files left on disk. Each ServerCase row feeds the parameterized test,
// and the curl() helper derives the URL scheme and TLS options from that row's mode. That test
// lists, uploads and then stops the server, in that order, because the final request must fail. A
// separate test logs in without TLS where TLS is required.
struct ServerCase {
    const char *name;
    FtpServerMode mode;
    FtpServerKind kind;
};

class FtpTestServerTest : public testing::TestWithParam<ServerCase> {
protected:
    // Runs curl against the server; returns its exit code and fills output with what it printed.
    int curl(const FtpServerEndpoint &endpoint, const QString &path, const QStringList &extra, QByteArray &output) {
        const bool implicit = GetParam().mode == FtpServerMode::ImplicitTls;
        QStringList arguments{QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--user"),
                              endpoint.user + QLatin1Char(':') + endpoint.password};
        if (GetParam().mode != FtpServerMode::Plain)
            arguments << QStringLiteral("--ssl-reqd") << QStringLiteral("--cacert") << endpoint.caFile;
        arguments << extra
                  << QStringLiteral("%1://%2:%3%4")
                         .arg(implicit ? QStringLiteral("ftps") : QStringLiteral("ftp"), endpoint.host)
                         .arg(endpoint.port)
                         .arg(path);
        QProcess process;
        // curl reports errors on stderr, so merging the channels puts them in output, where failed
        // assertions can print them.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("curl"), arguments);
        process.waitForFinished(60000);
        output = process.readAll();
        return process.exitCode();
    }
};

TEST_P(FtpTestServerTest, ServesTheTreeForListingAndUpload) {
    QUENZA_SKIP_UNLESS_FTP_SERVER(GetParam().mode, GetParam().kind);
    QTemporaryDir tree;
    ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("NORTE/Resultados")));
    QTemporaryDir upload;
    const QString local = upload.filePath(QStringLiteral("A120524NORTE.nap"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One CRLF and one bare LF, so a text-mode transfer that rewrote line endings either way would
    // show up in the comparison of bytes below.
    file.write("line 1\r\nline 2\n");
    file.close();

    FtpTestServer server;
    const FtpServerEndpoint endpoint = server.start(tree.path(), GetParam().mode, GetParam().kind);
    EXPECT_EQ(endpoint.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(endpoint.caFile.isEmpty(), GetParam().mode == FtpServerMode::Plain);

    QByteArray output;
    ASSERT_EQ(curl(endpoint, QStringLiteral("/"), {}, output), 0) << output.toStdString() << server.log().toStdString();
    EXPECT_TRUE(output.contains("NORTE")) << output.toStdString();

    // The URL ends in a slash, so curl appends the local file's name and the upload lands as
    // A120524NORTE.nap.
    ASSERT_EQ(curl(endpoint, QStringLiteral("/NORTE/Resultados/"), {QStringLiteral("--upload-file"), local}, output), 0)
        << output.toStdString() << server.log().toStdString();
    QFile uploaded(tree.filePath(QStringLiteral("NORTE/Resultados/A120524NORTE.nap")));
    ASSERT_TRUE(uploaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(uploaded.readAll(), QByteArray("line 1\r\nline 2\n"));

    server.stop();
    EXPECT_FALSE(server.isRunning());
    // The endpoint still holds the old address, so a zero exit here would mean something still
    // answers there after stop().
    EXPECT_NE(curl(endpoint, QStringLiteral("/"), {}, output), 0);
}

TEST(FtpTestServerTlsTest, RefusesAPlainLoginWhenTlsIsRequired) {
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::ExplicitTls, FtpServerKind::Vsftpd);
    QTemporaryDir tree;
    FtpTestServer server;
    const FtpServerEndpoint endpoint = server.start(tree.path(), FtpServerMode::ExplicitTls);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("curl"),
                  {QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--user"),
                   endpoint.user + QLatin1Char(':') + endpoint.password,
                   QStringLiteral("ftp://%1:%2/").arg(endpoint.host).arg(endpoint.port)});
    process.waitForFinished(60000);
    EXPECT_NE(process.exitCode(), 0);
    // 530 is the FTP reply for a refused login; checking it tells a refusal apart from a failed
    // connection, which also exits non-zero.
    EXPECT_TRUE(process.readAll().contains("530")) << server.log().toStdString();
}

// The lambda turns each row's name into the test's suffix, so names must be unique and contain no
// spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Servers, FtpTestServerTest,
    testing::Values(ServerCase{"VsftpdPlain", FtpServerMode::Plain, FtpServerKind::Vsftpd},
                    ServerCase{"VsftpdExplicitTls", FtpServerMode::ExplicitTls, FtpServerKind::Vsftpd},
                    ServerCase{"VsftpdImplicitTls", FtpServerMode::ImplicitTls, FtpServerKind::Vsftpd},
                    ServerCase{"PyftpdlibPlain", FtpServerMode::Plain, FtpServerKind::Pyftpdlib}),
    [](const testing::TestParamInfo<ServerCase> &row) { return std::string(row.param.name); });

} // namespace
} // namespace quenza::test
