/*
 * Runs the built service as a child process and puts it in front of an FTP server for the tests
 * that need both. SetUp() skips where no FTP server is available, the test fills the tree with
 * serve(), startServers() starts server and service, and datos() hands out the values that reach
 * them.
 */
#include "ServiceFixture.h"

#include "support/TestEnvironment.h"
#include "OperationTestSupport.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTcpServer>

using namespace Qt::StringLiterals;

namespace quenza::test {

// Port 0 lets the system choose a free port, so the address is known only from the line the
// service prints. Waiting ends with that line, with the process ending or after 30 s without
// output; without a match m_url stays empty and the output becomes the error.
ServiceProcess::ServiceProcess() {
    m_process.setProgram(builtBinary(u"quenza-ftpservice"_s));
    m_process.setArguments({u"--port"_s, u"0"_s});
    m_process.start();
    // The service prints "listening on HOST:PORT/PATH" once it accepts requests.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
    }
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    static const QRegularExpression listening(u"^listening on (\\S+)$"_s);
    const auto match = listening.match(line);
    if (match.hasMatch())
        m_url = u"http://"_s + match.captured(1);
    else
        m_startError = line + QString::fromUtf8(m_process.readAllStandardError());
}

bool ServiceProcess::waitForLogged(const QString &text) {
    const QDeadlineTimer deadline(30000);
    // waitForReadyRead() watches the current read channel alone, so it must be standard error for
    // the loop below to wake up.
    m_process.setReadChannel(QProcess::StandardError); // the service prints nothing more on its output
    while (true) {
        // The text is gathered across calls, so something logged before this call is found too.
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        if (m_log.contains(text))
            return true;
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
}

ServiceProcess::~ServiceProcess() {
    m_process.terminate();
    if (!m_process.waitForFinished(30000))
        m_process.kill();
}

QString stoppedServiceUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // The port has to be read before close(), which gives it up.
    const quint16 port = probe.serverPort();
    probe.close();
    return u"http://127.0.0.1:%1/SFTPServiceManager.svc"_s.arg(port);
}

void FtpServiceTest::SetUp() {
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, FtpTestServer::preferredKind(FtpServerMode::Plain));
    ASSERT_TRUE(m_tree.isValid());
}

void FtpServiceTest::startServers() {
    m_endpoint = m_ftp.start(m_tree.path(), FtpServerMode::Plain);
    m_service = std::make_unique<ServiceProcess>();
    ASSERT_FALSE(m_service->url().isEmpty()) << m_service->startError().toStdString();
}

void FtpServiceTest::serve(const QString &relativePath, const QByteArray &content) {
    writeFile(m_tree.filePath(relativePath), content);
}

transfer::DatosServicioFTP FtpServiceTest::datos() const {
    transfer::DatosServicioFTP valores;
    // Before startServers() there is no service, and the address is empty.
    valores.urlServicio = m_service ? m_service->url() : QString();
    valores.servidor = m_endpoint.host;
    valores.puerto = QString::number(m_endpoint.port);
    valores.usuario = m_endpoint.user;
    valores.contrasena = m_endpoint.password;
    return valores;
}

} // namespace quenza::test
