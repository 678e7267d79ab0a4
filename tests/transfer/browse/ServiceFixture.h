#pragma once

#include "support/ftp/FtpTestServer.h"
#include "transfer/ServicioFTP.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quenza::test {

// The built file-transfer service on a free loopback port, until destruction.
class ServiceProcess final {
public:
    ServiceProcess();
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    // The service address; empty when the service did not come up (startError() says why).
    const QString &url() const { return m_url; }
    const QString &startError() const { return m_startError; }
    // Waits until the service's request log holds `text` (a request is logged once answered);
    // false when it did not within 30 s.
    bool waitForLogged(const QString &text);

private:
    QProcess m_process;
    QString m_log;
    QString m_url;
    QString m_startError;
};

// An address on which no service listens: a loopback port that was free a moment ago.
QString stoppedServiceUrl();

// vsftpd (or pyftpdlib) over a temporary tree that a test fills before startServers(), and the
// running file-transfer service in front of it.
class FtpServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Starts the FTP server over the tree and the service; fails the test when either does not come up.
    void startServers();
    // Writes a file of the served tree, creating its folders.
    void serve(const QString &relativePath, const QByteArray &content = QByteArrayLiteral("x"));
    // The request values that reach the FTP server through the running service.
    transfer::DatosServicioFTP datos() const;

    QTemporaryDir m_tree;
    FtpTestServer m_ftp;
    FtpServerEndpoint m_endpoint;
    std::unique_ptr<ServiceProcess> m_service;
};

} // namespace quenza::test
