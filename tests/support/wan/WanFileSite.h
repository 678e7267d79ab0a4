#pragma once

#include "support/ftp/FtpTestServer.h"
#include "support/wan/WanNetwork.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quenza::test {

// The file side of a regional office: an FTP server on one test host serving `tree`, and the
// file-transfer service (`quenza-ftpservice`) on a workstation host, where the workstation's
// client reaches it on that host's loopback. Whatever goes between the service and the FTP server
// crosses both hosts' links, so a fault set on the workstation's link hits the transfers. Both
// servers stop, and the FTP server's account goes, with the object.
class WanFileSite final {
public:
    // Why the FTP server cannot run here, or empty.
    static QString unavailableReason();

    // Starts both servers; throws std::runtime_error with their output when one does not come up.
    WanFileSite(const WanNetwork &network, int ftpHost, int workstation, const QString &tree);
    ~WanFileSite();

    const FtpServerEndpoint &ftp() const { return m_ftp.endpoint(); }
    // The service's address, valid inside the workstation's host.
    const QString &serviceUrl() const { return m_serviceUrl; }
    // The service's request log and the FTP server's log so far, for failure messages.
    QString serviceLog() const;
    QString ftpLog() const { return m_ftp.log(); }

    WanFileSite(const WanFileSite &) = delete;
    WanFileSite &operator=(const WanFileSite &) = delete;

private:
    QTemporaryDir m_folder;
    FtpTestServer m_ftp;
    QProcess m_service;
    QString m_serviceUrl;
};

} // namespace quenza::test
