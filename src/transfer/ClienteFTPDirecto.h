#pragma once

#include "transfer/ClienteFTP.h"

namespace quenza::ftp {
class FtpSession;
}

namespace quenza::transfer {

// The return of results' view of an FTP session that keeps its control connection: the window
// hands in its `FTP` session, which it owns and opens.
class ClienteFTPDirecto final : public ClienteFTP {
public:
    explicit ClienteFTPDirecto(ftp::FtpSession &session);

    void changeDirectory(const QString &directory) override;
    void changeDirectoryUp() override;
    QStringList list() override;
    void store(const QString &localFile, const QString &remoteName, const AvanceEnvio &avance) override;

private:
    ftp::FtpSession &m_session;
};

} // namespace quenza::transfer
