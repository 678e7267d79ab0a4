#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace quenza::test {

// What the server speaks on its port.
enum class FtpServerMode {
    Plain,       // plain FTP
    ExplicitTls, // FTP that demands AUTH TLS before the login and encrypted data connections
    ImplicitTls, // TLS from the first byte (FTPS)
};

enum class FtpServerKind {
    Vsftpd,    // every mode; needs root (it serves a system user) and /usr/sbin/vsftpd
    Pyftpdlib, // plain FTP only; /usr/bin/python3 with python3-pyftpdlib, no root needed
};

// Where a started server listens and how to log in.
struct FtpServerEndpoint {
    QString host; // "127.0.0.1" unless start() was given another address
    int port = 0;
    QString user;
    QString password;
    QString caFile; // PEM certificate the client must trust for the TLS modes; empty for plain FTP
};

// A real FTP server on a free loopback port, serving `tree` as its root ("/" after login), until
// stop() or destruction. Upload, replace, rename, delete and mkdir are allowed.
//
// vsftpd runs as root and serves a system user made for this server alone (FtpSystemUser: random
// name and password, no login shell, removed again when the server goes). The tree is handed to
// that user at start; a file a test adds to the tree after start() is readable through the server,
// but only replaceable after handOverTree().
class FtpTestServer final {
public:
    FtpTestServer();
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer &) = delete;
    FtpTestServer &operator=(const FtpTestServer &) = delete;

    // Why this kind of server cannot serve this mode on this machine; empty when it can.
    static QString unavailableReason(FtpServerMode mode, FtpServerKind kind);
    // vsftpd where it can run, else pyftpdlib (which then may be unavailable too).
    static FtpServerKind preferredKind(FtpServerMode mode);

    // Starts the server and waits until it accepts connections. Throws std::runtime_error with the
    // server's output when it does not come up; check unavailableReason() first to skip instead.
    FtpServerEndpoint start(const QString &tree, FtpServerMode mode, FtpServerKind kind);
    FtpServerEndpoint start(const QString &tree, FtpServerMode mode) { return start(tree, mode, preferredKind(mode)); }
    // The same on another address of this machine, such as a test host's: called from a thread
    // inside that host's network namespace, the server runs and listens there.
    FtpServerEndpoint start(const QString &tree, FtpServerMode mode, FtpServerKind kind, const QString &address);
    void stop();
    // Python code run by a pyftpdlib server before it starts, defining `Handler`, a subclass of
    // pyftpdlib's FTPHandler that serves instead (a server that misbehaves on purpose). Call before start().
    void setPyftpdlibHandler(const QString &pythonCode);

    bool isRunning() const;
    const FtpServerEndpoint &endpoint() const;
    // Gives the server's user every file of the tree again (vsftpd), for files added after start().
    void handOverTree();
    // What the server printed and logged so far, for failure messages.
    QString log() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace quenza::test

// Skips the current test with the reason when the server cannot run here.
#define QUENZA_SKIP_UNLESS_FTP_SERVER(mode, kind)                                                                      \
    do {                                                                                                               \
        const QString quenzaFtpSkipReason = ::quenza::test::FtpTestServer::unavailableReason(mode, kind);              \
        if (!quenzaFtpSkipReason.isEmpty())                                                                            \
            GTEST_SKIP() << quenzaFtpSkipReason.toStdString();                                                         \
    } while (false)
