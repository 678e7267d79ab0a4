#pragma once

#include "platform/Errors.h"

namespace quenza::mail {

// The SMTP server could not be reached, refused TLS or refused the login.
class SmtpConnectError : public Error {
public:
    using Error::Error;
};

// The server was reached but did not take the message.
class SmtpSendError : public Error {
public:
    using Error::Error;
    // The class name users see in the send failure message.
    static QString className();
};

} // namespace quenza::mail
