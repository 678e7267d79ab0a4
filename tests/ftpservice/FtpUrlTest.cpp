/*
 * Checks the exact URL that ftpUrl builds from an account, a path and a kind, and the inputs it
 * refuses with FtpError. No server is involved.
 */
#include "ftpservice/FtpError.h"
#include "ftpservice/FtpUrl.h"

#include <gtest/gtest.h>

using namespace quenza::ftpservice;

namespace {

// The user and password are filled in but appear in none of the expected URLs.
FtpAccount account(const char *host, int port = 2121) {
    return {QString::fromUtf8(host), port, QStringLiteral("user"), QStringLiteral("secret")};
}

} // namespace

TEST(FtpUrl, EncodesAbsoluteAndRelativePaths) {
    struct Case {
        const char *path;
        FtpUrlKind kind;
        const char *expected;
    };
    // The %2f marks an absolute path, since the first slash of an FTP URL only ends the host part:
    // /NORTE/ENERO gives %2fNORTE/ENERO/, while sub stays relative to the login directory.
    // Directories end in a slash, files do not, and doubled slashes collapse.
    const Case cases[] = {
        {"/", FtpUrlKind::Directory, "ftp://127.0.0.1:2121/%2f/"},
        {"/NORTE/ENERO", FtpUrlKind::Directory, "ftp://127.0.0.1:2121/%2fNORTE/ENERO/"},
        {"/NORTE//ENERO/", FtpUrlKind::Directory, "ftp://127.0.0.1:2121/%2fNORTE/ENERO/"},
        {"", FtpUrlKind::Directory, "ftp://127.0.0.1:2121/"},
        {"sub", FtpUrlKind::Directory, "ftp://127.0.0.1:2121/sub/"},
        {"/NOMINA ENERO/a#1%.txt", FtpUrlKind::File, "ftp://127.0.0.1:2121/%2fNOMINA%20ENERO/a%231%25.txt"},
        {"a.txt", FtpUrlKind::File, "ftp://127.0.0.1:2121/a.txt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ftpUrl(account("127.0.0.1"), QString::fromUtf8(c.path), c.kind), QByteArray(c.expected)) << c.path;
    // An IPv6 host needs brackets, or its colons would run into the port.
    EXPECT_EQ(ftpUrl(account("::1"), QStringLiteral("/"), FtpUrlKind::Directory), QByteArray("ftp://[::1]:2121/%2f/"));
}

TEST(FtpUrl, RefusesWhatWouldChangeTheRequest) {
    // A slash, @ or blank could shift the host part, ports must fit 1 to 65535, and a line break
    // would start a second FTP command.
    const std::pair<FtpAccount, const char *> cases[] = {
        {account(""), "/"},
        {account("evil.example/x"), "/"},
        {account("user@evil.example"), "/"},
        {account("host name"), "/"},
        {account("127.0.0.1", 0), "/"},
        {account("127.0.0.1", 70000), "/"},
        {account("127.0.0.1"), "/a\r\nDELE b"},
        {account("127.0.0.1"), "/a\x01"},
    };
    for (const auto &[who, path] : cases)
        EXPECT_THROW(ftpUrl(who, QString::fromUtf8(path), FtpUrlKind::Directory), FtpError) << who.host.toStdString();
    // The root path names no file.
    EXPECT_THROW(ftpUrl(account("127.0.0.1"), QStringLiteral("/"), FtpUrlKind::File), FtpError);
}
