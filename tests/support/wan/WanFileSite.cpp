/*
 * Brings up an FTP server on one test host and the file-transfer service on another, and takes
 * both down again. The constructor enters each host in turn, because a child process gets the
 * network of the thread that starts it. The service picks its own port and prints it, and the URL
 * handed to clients is built from that line. Its error output goes to a file in the temporary
 * folder, which is quoted when the start fails.
 */
#include "support/wan/WanFileSite.h"

#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace quenza::test {

namespace {

constexpr int StartTimeoutMs = 30'000;

} // namespace

QString WanFileSite::unavailableReason() {
    return FtpTestServer::unavailableReason(FtpServerMode::Plain, FtpTestServer::preferredKind(FtpServerMode::Plain));
}

WanFileSite::WanFileSite(const WanNetwork &network, int ftpHost, int workstation, const QString &tree) {
    if (!m_folder.isValid())
        throw std::runtime_error("WAN file site: no temporary folder");
    {
        // A process started from a thread inside a host runs in that host's network.
        const InHost inside(network, ftpHost);
        m_ftp.start(tree, FtpServerMode::Plain, FtpTestServer::preferredKind(FtpServerMode::Plain),
                    network.address(ftpHost));
    }
    const InHost inside(network, workstation);
    m_service.setProgram(builtBinary(QStringLiteral("quenza-ftpservice")));
    // Port 0 lets the system choose a free port; the real one is read from the service's first
    // line.
    m_service.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
    m_service.setStandardInputFile(QProcess::nullDevice());
    m_service.setStandardErrorFile(m_folder.filePath(QStringLiteral("service.log")));
    m_service.start();
    // The service prints "listening on HOST:PORT/PATH" once it accepts requests.
    const QDeadlineTimer deadline(StartTimeoutMs);
    // Loops because one read may bring only part of the line. It ends with a full line, at the
    // deadline, or when waiting fails, as when the service exits.
    while (!m_service.canReadLine() && !deadline.hasExpired() &&
           m_service.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
    }
    static const QRegularExpression listening(QStringLiteral("^listening on (\\S+)$"));
    const auto match = listening.match(QString::fromUtf8(m_service.readLine()).trimmed());
    // A timeout or an early exit leaves no full line to match, so those cases end here too.
    if (!match.hasMatch())
        throw std::runtime_error("WAN file site: the file-transfer service did not start: " +
                                 serviceLog().toStdString());
    m_serviceUrl = QStringLiteral("http://") + match.captured(1);
}

// Asks the service to end first and kills it only after 30 seconds without an exit. The FTP server
// stops last, since the service is its client.
WanFileSite::~WanFileSite() {
    m_service.terminate();
    if (!m_service.waitForFinished(StartTimeoutMs)) {
        m_service.kill();
        m_service.waitForFinished(StartTimeoutMs);
    }
    m_ftp.stop();
}

QString WanFileSite::serviceLog() const {
    QFile log(m_folder.filePath(QStringLiteral("service.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace quenza::test
