/*
 * Runs a real FTP server as a child process for a test, either vsftpd under a system account made
 * for it or a Python script built on pyftpdlib. Starting stops any earlier server, replaces the
 * private state, records tree, work folder and address there, and passes control to the start
 * routine of the chosen kind. Both routines fill in the endpoint and return only after a TCP
 * connection to the port succeeded; otherwise they stop the child and throw with its output.
 * Stopping ends the process before it removes the account.
 */
#include "support/ftp/FtpTestServer.h"

#include "support/ftp/FtpSystemUser.h"
#include "support/ftp/SelfSignedCertificate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>

namespace quenza::test {

namespace {

const QString vsftpdBinary = QStringLiteral("/usr/sbin/vsftpd");
const QString python = QStringLiteral("/usr/bin/python3");
constexpr int startAttempts = 5; // a free port picked here may be taken before the server binds it
// Applies to each wait separately: one vsftpd attempt may spend it once on the launch and again on
// the port.
constexpr int startTimeoutMs = 20000;

// Serves argv[1] as the home of one user (from the environment) on a port of the address argv[2]
// that the system picks, and prints that port once it listens. Listings come sorted by name, as
// vsftpd sends them, rather than in the file system's order, so that a test sees the same order on
// every machine. Python code in argv[3] may define a `Handler` of its own to serve with.
constexpr auto pyftpdlibScript = R"(import os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
class SortedFS(AbstractedFS):
    def listdir(self, path):
        return sorted(super().listdir(path))
    def listdirinfo(self, path):
        return sorted(super().listdirinfo(path))
authorizer = DummyAuthorizer()
authorizer.add_user(os.environ["QUENZA_FTP_USER"], os.environ["QUENZA_FTP_PASSWORD"], sys.argv[1], perm="elradfmwMT")
FTPHandler.authorizer = authorizer
FTPHandler.abstracted_fs = SortedFS
Handler = FTPHandler
if len(sys.argv) > 3:
    exec(sys.argv[3])
server = FTPServer((sys.argv[2], 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
)";

// Importing the module in a separate Python process is the test for its presence. The static
// result makes later calls free, so the probe, up to 30 seconds, runs once per test process.
bool pyftpdlibImports() {
    static const bool imports = [] {
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")});
        return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }();
    return imports;
}

// Port 0 lets the system choose. The probe socket closes on return, which frees the port for the
// server but no longer reserves it, so the caller has to be ready to try another.
int pickFreePort(const QHostAddress &address) {
    QTcpServer probe;
    if (!probe.listen(address, 0))
        throw std::runtime_error("No free port on " + address.toString().toStdString() +
                                 " for the FTP test server: " + probe.errorString().toStdString());
    return probe.serverPort();
}

void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("Cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

// vsftpd changes into the tree as its user, so every folder above the tree must let it pass.
// Only search permission is added, and only inside the temporary folder.
void makeAncestorsTraversable(const QString &tree) {
    // Both paths are canonical, so a symbolic link in either cannot spoil the prefix comparison.
    // With /tmp as the temporary folder and /tmp/a/b/tree as the tree, the loop visits /tmp/a/b
    // and /tmp/a and ends at /tmp, which lacks the trailing slash. A tree elsewhere gets no change
    // at all.
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    for (QDir dir(QFileInfo(tree).canonicalFilePath()); dir.cdUp() && dir.path().startsWith(temp + QLatin1Char('/'));) {
        struct stat info {};
        const QByteArray path = QFile::encodeName(dir.path());
        // The mask drops the file type bits from st_mode and keeps the rest, special bits
        // included: 0700 becomes 0701.
        if (::stat(path.constData(), &info) == 0 && !(info.st_mode & S_IXOTH))
            ::chmod(path.constData(), (info.st_mode & 07777) | S_IXOTH);
    }
}

// lchown changes a symbolic link itself, so a link in the tree that points outside does not give
// its target away.
void changeOwner(const QString &path, const FtpSystemUser &user) {
    if (::lchown(QFile::encodeName(path).constData(), user.uid(), user.gid()) != 0)
        throw std::runtime_error("Cannot hand " + path.toStdString() + " to the FTP test user");
}

} // namespace

// State of one server run. FtpTestServer::start() replaces it as a whole and carries over only the
// Python handler.
class FtpTestServer::Private {
public:
    // The modifier runs in the child between fork and exec. Linux ties this signal to the thread
    // that created the child, so the thread that calls start() must outlive the server.
    Private() {
        // A test process that crashes or is killed takes its server with it.
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }

    // Members are destroyed in reverse order, the account and the work folder before the process,
    // so the server has to be stopped before this object goes.
    QProcess process;
    std::unique_ptr<QTemporaryDir> work;
    FtpServerEndpoint endpoint;
    QHostAddress address{QHostAddress::LocalHost};
    std::unique_ptr<FtpSystemUser> user;
    QString tree;
    QString pyftpdlibHandler; // Python code defining `Handler`, or empty
    QString output;

    QString vsftpdLogFile() const { return work ? work->filePath(QStringLiteral("vsftpd.log")) : QString(); }

    // Reading drains the process's buffer, so the text is appended here to survive later reads and
    // further start attempts.
    void collectOutput() { output += QString::fromLocal8Bit(process.readAll()); }

    // Polls by opening a TCP connection, up to 500 ms a try with 20 ms between tries. It shows
    // that something accepts on the port, and does not log in.
    bool waitUntilAccepting(int port) {
        const QDeadlineTimer deadline(startTimeoutMs);
        while (!deadline.hasExpired()) {
            if (process.state() == QProcess::NotRunning)
                return false;
            QTcpSocket probe;
            probe.connectToHost(address, static_cast<quint16>(port));
            if (probe.waitForConnected(500)) {
                probe.abort();
                return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    QByteArray vsftpdConfig(FtpServerMode mode, int port, const QString &emptyDir,
                            const std::optional<SelfSignedCertificate> &certificate) const {
        // background=NO keeps the server the direct child of QProcess, so that terminate() reaches
        // it. local_root with chroot_local_user makes the tree "/" for the client, and
        // allow_writeable_chroot is needed because vsftpd otherwise refuses a login whose root the
        // user can write to. The address must be IPv4, since listen_ipv6 is off.
        QStringList lines{
            QStringLiteral("listen=YES"),
            QStringLiteral("listen_ipv6=NO"),
            QStringLiteral("listen_address=") + address.toString(),
            QStringLiteral("listen_port=%1").arg(port),
            QStringLiteral("background=NO"),
            QStringLiteral("anonymous_enable=NO"),
            QStringLiteral("local_enable=YES"),
            QStringLiteral("write_enable=YES"),
            QStringLiteral("local_umask=022"),
            QStringLiteral("chroot_local_user=YES"),
            QStringLiteral("allow_writeable_chroot=YES"),
            QStringLiteral("local_root=") + tree,
            QStringLiteral("secure_chroot_dir=") + emptyDir,
            QStringLiteral("pam_service_name=") + user->pamService(),
            QStringLiteral("seccomp_sandbox=NO"), // its syscall filter trips in containers
            QStringLiteral("pasv_enable=YES"),
            QStringLiteral("port_enable=YES"),
            QStringLiteral("connect_from_port_20=NO"),
            // vsftpd writes its log, and with it the protocol, only while transfers are logged.
            QStringLiteral("xferlog_enable=YES"),
            QStringLiteral("log_ftp_protocol=YES"),
            QStringLiteral("vsftpd_log_file=") + vsftpdLogFile(),
        };
        // Both TLS modes force encryption of login and data; they differ only in implicit_ssl,
        // which decides whether TLS starts at the first byte or after the client's AUTH TLS.
        if (certificate) {
            lines << QStringLiteral("ssl_enable=YES") << QStringLiteral("rsa_cert_file=") + certificate->certificateFile
                  << QStringLiteral("rsa_private_key_file=") + certificate->privateKeyFile
                  << QStringLiteral("ssl_ciphers=HIGH") << QStringLiteral("force_local_logins_ssl=YES")
                  << QStringLiteral("force_local_data_ssl=YES")
                  << QStringLiteral("implicit_ssl=") +
                         (mode == FtpServerMode::ImplicitTls ? QStringLiteral("YES") : QStringLiteral("NO"));
        } else {
            lines << QStringLiteral("ssl_enable=NO");
        }
        return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    }

    // The account comes first: handOverTree() does nothing without it, and the configuration names
    // its PAM service.
    void startVsftpd(FtpServerMode mode) {
        user = std::make_unique<FtpSystemUser>();
        makeAncestorsTraversable(tree);
        handOverTree();

        // vsftpd confines its unprivileged process to this folder, which should be empty and not
        // writable by the FTP user; hence the mode without any write bit.
        const QString emptyDir = work->filePath(QStringLiteral("empty"));
        QDir().mkpath(emptyDir);
        QFile::setPermissions(emptyDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
        std::optional<SelfSignedCertificate> certificate;
        if (mode != FtpServerMode::Plain)
            certificate = SelfSignedCertificate::create(work->path());

        endpoint.user = user->name();
        endpoint.password = user->password();
        endpoint.caFile = certificate ? certificate->certificateFile : QString();
        const QString configFile = work->filePath(QStringLiteral("vsftpd.conf"));
        // Each attempt picks a new port and rewrites the configuration, while account and
        // certificate are reused. Stopping the failed process adds its output to the log, so the
        // final exception carries the text of all attempts.
        for (int attempt = 0; attempt < startAttempts; ++attempt) {
            endpoint.port = pickFreePort(address);
            writeFile(configFile, vsftpdConfig(mode, endpoint.port, emptyDir, certificate));
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(vsftpdBinary, {configFile});
            if (process.waitForStarted(startTimeoutMs) && waitUntilAccepting(endpoint.port))
                return;
            stopProcess();
        }
        throw std::runtime_error("vsftpd did not start: " + log().toStdString());
    }

    // Needs no port picking and no retries: the script binds port 0 itself and reports the number.
    void startPyftpdlib() {
        endpoint.user = QStringLiteral("quenza");
        endpoint.password = QUuid::createUuid().toString(QUuid::WithoutBraces);
        endpoint.caFile.clear();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUENZA_FTP_USER"), endpoint.user);
        environment.insert(QStringLiteral("QUENZA_FTP_PASSWORD"), endpoint.password);
        process.setProcessEnvironment(environment);
        // The port is read from standard output, so messages on standard error must not mix into
        // it.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // With -c, Python sets argv[0] to "-c", so the tree arrives as argv[1], the address as
        // argv[2] and the optional handler code as argv[3].
        QStringList arguments{QStringLiteral("-c"), QLatin1String(pyftpdlibScript), tree, address.toString()};
        if (!pyftpdlibHandler.isEmpty())
            arguments.append(pyftpdlibHandler);
        process.start(python, arguments);
        const QDeadlineTimer deadline(startTimeoutMs);
        while (!process.canReadLine() && process.state() != QProcess::NotRunning && !deadline.hasExpired())
            process.waitForReadyRead(100);
        // Stays false when no full line came before the process ended or time ran out, and also
        // when the line is no number, such as output printed by the handler code.
        bool isNumber = false;
        endpoint.port = process.canReadLine() ? QString::fromLatin1(process.readLine()).trimmed().toInt(&isNumber) : 0;
        if (!isNumber || !waitUntilAccepting(endpoint.port)) {
            stopProcess();
            throw std::runtime_error("pyftpdlib did not start: " + log().toStdString());
        }
    }

    void handOverTree() {
        if (!user)
            return;
        changeOwner(tree, *user);
        // Hidden and System bring in dot files and broken links. Linked folders are not entered,
        // as the iterator is not told to follow links.
        QDirIterator entries(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            changeOwner(entries.next(), *user);
    }

    // A QProcess stays open after its program ends, so output of a server that died early is still
    // collected. Once closed, a further call returns at once.
    void stopProcess() {
        if (!process.isOpen())
            return;
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished(10000);
            }
        }
        // Must come before close(), which discards unread output. With separate channels readAll()
        // yields standard output only, so standard error is fetched as well.
        collectOutput();
        if (process.processChannelMode() == QProcess::SeparateChannels)
            output += QString::fromLocal8Bit(process.readAllStandardError());
        process.close();
    }

    // Printed output joins when the process is stopped; vsftpd's log file is read afresh on each
    // call and stays readable after stop(), until the work folder goes.
    QString log() const {
        QString text = output;
        QFile serverLog(vsftpdLogFile());
        if (!vsftpdLogFile().isEmpty() && serverLog.open(QIODevice::ReadOnly))
            text += QString::fromLocal8Bit(serverLog.readAll());
        return text;
    }
};

FtpTestServer::FtpTestServer()
    : d(std::make_unique<Private>()) {}

FtpTestServer::~FtpTestServer() {
    stop();
}

// Returns the first obstacle found. The cheap check for the interpreter precedes the import probe,
// which starts a process.
QString FtpTestServer::unavailableReason(FtpServerMode mode, FtpServerKind kind) {
    switch (kind) {
    case FtpServerKind::Vsftpd:
        if (!QFile::exists(vsftpdBinary))
            return QStringLiteral("vsftpd is not installed (%1)").arg(vsftpdBinary);
        if (::geteuid() != 0)
            return QStringLiteral("vsftpd serves a system user, which only root can create and serve: run as root");
        if (mode != FtpServerMode::Plain && QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            return QStringLiteral("the openssl tool, which makes the test certificate, is not installed");
        return {};
    case FtpServerKind::Pyftpdlib:
        if (mode != FtpServerMode::Plain)
            return QStringLiteral("the pyftpdlib test server serves plain FTP only");
        if (!QFile::exists(python) || !pyftpdlibImports())
            return QStringLiteral("pyftpdlib is not installed for %1 (python3-pyftpdlib)").arg(python);
        return {};
    }
    return QStringLiteral("unknown FTP server kind");
}

// The fallback is not checked: for a TLS mode without root this returns Pyftpdlib, and start()
// then throws.
FtpServerKind FtpTestServer::preferredKind(FtpServerMode mode) {
    return unavailableReason(mode, FtpServerKind::Vsftpd).isEmpty() ? FtpServerKind::Vsftpd : FtpServerKind::Pyftpdlib;
}

FtpServerEndpoint FtpTestServer::start(const QString &tree, FtpServerMode mode, FtpServerKind kind) {
    return start(tree, mode, kind, QStringLiteral("127.0.0.1"));
}

FtpServerEndpoint FtpTestServer::start(const QString &tree, FtpServerMode mode, FtpServerKind kind,
                                       const QString &address) {
    stop();
    const QString reason = unavailableReason(mode, kind);
    if (!reason.isEmpty())
        throw std::runtime_error("The FTP test server cannot run here: " + reason.toStdString());
    if (!QFileInfo(tree).isDir())
        throw std::runtime_error("The FTP test tree is not a folder: " + tree.toStdString());

    // Taken out before the old state is destroyed, so a handler set earlier also serves later
    // starts until it is replaced.
    QString handler = std::move(d->pyftpdlibHandler);
    d = std::make_unique<Private>();
    d->pyftpdlibHandler = std::move(handler);
    d->tree = QFileInfo(tree).canonicalFilePath();
    // Lives as long as this state, so the folder is removed by the next start() or by destruction,
    // not by stop().
    d->work = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quenza-ftpd-XXXXXX"));
    if (!d->work->isValid())
        throw std::runtime_error("Cannot create the FTP test server's work folder");
    d->address = QHostAddress(address);
    d->endpoint.host = d->address.toString();
    if (kind == FtpServerKind::Vsftpd)
        d->startVsftpd(mode);
    else
        d->startPyftpdlib();
    return d->endpoint;
}

void FtpTestServer::setPyftpdlibHandler(const QString &pythonCode) {
    d->pyftpdlibHandler = pythonCode;
}

void FtpTestServer::stop() {
    d->stopProcess();
    d->user.reset(); // only once the server no longer runs as that user
}

bool FtpTestServer::isRunning() const {
    return d->process.state() != QProcess::NotRunning;
}

// The reference points into the private state, so it is valid only until the next start(); keep a
// copy, as start() returns, for longer use.
const FtpServerEndpoint &FtpTestServer::endpoint() const {
    return d->endpoint;
}

// Has no effect for pyftpdlib or after stop(), when there is no account to hand the files to.
void FtpTestServer::handOverTree() {
    d->handOverTree();
}

QString FtpTestServer::log() const {
    return d->log();
}

} // namespace quenza::test
