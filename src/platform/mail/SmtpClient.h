#pragma once

#include "platform/mail/MailMessage.h"
#include "platform/mail/MailSettings.h"

#include <QString>

namespace quenza::mail {

// Sends e-mail through one SMTP server with libcurl, blocking until the server answered. TLS
// (on connection or through STARTTLS) verifies the server's certificate and host name. The
// password is used for the login only: it appears in no error text and no log.
class SmtpClient final {
public:
    explicit SmtpClient(MailSettings settings);

    // The mailbox login; ignored when the settings say the server takes mail without one.
    void setCredentials(const QString &user, const QString &password);

    // Raises SmtpConnectError when the server cannot be reached or refuses TLS or the login,
    // SmtpSendError when it refuses the message, Error when an attachment cannot be read.
    void send(const MailMessage &message) const;

private:
    MailSettings m_settings;
    QString m_user;
    QString m_password;
};

} // namespace quenza::mail
