/*
 * Forwards each call to a borrowed FtpSession, whose errors reach the caller untouched, and for an
 * upload turns the session's progress signal into calls of the caller's function, passing on only
 * the bytes sent.
 */
#include "transfer/ClienteFTPDirecto.h"

#include "platform/ftp/FtpSession.h"

#include <QObject>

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

void ClienteFTPDirecto::store(const QString &localFile, const QString &remoteName, const AvanceEnvio &avance) {
    QObject mientrasEnvia; // the progress connection lasts as long as this upload
    // Calling an empty std::function throws, so without one nothing is connected.
    if (avance)
        QObject::connect(&m_session, &ftp::FtpSession::transferProgress, &mientrasEnvia,
                         [&avance](qint64 enviados, qint64) { avance(enviados); });
    m_session.store(localFile, remoteName);
}

} // namespace quenza::transfer
