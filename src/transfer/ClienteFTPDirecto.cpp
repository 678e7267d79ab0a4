#include "transfer/ClienteFTPDirecto.h"

#include "platform/ftp/FtpSession.h"

namespace quenza::transfer {

ClienteFTPDirecto::ClienteFTPDirecto(ftp::FtpSession &session)
    : m_session(session) {}

void ClienteFTPDirecto::changeDirectory(const QString &directory) {
    m_session.changeDirectory(directory);
}

void ClienteFTPDirecto::changeDirectoryUp() {
    m_session.changeDirectoryUp();
}

QStringList ClienteFTPDirecto::list() {
    return m_session.list();
}

void ClienteFTPDirecto::store(const QString &localFile, const QString &remoteName) {
    m_session.store(localFile, remoteName);
}

} // namespace quenza::transfer
