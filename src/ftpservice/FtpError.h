#pragma once

#include "platform/Errors.h"

namespace quenza::ftpservice {

// A failed FTP operation. The reply code is the server's last answer (550, 530, ...) when the
// server gave one, 0 when the failure happened before or outside the conversation (no route, time-out).
class FtpError : public Error {
public:
    FtpError(QString message, int replyCode)
        : Error(std::move(message))
        , m_replyCode(replyCode) {}

    int replyCode() const noexcept { return m_replyCode; }

private:
    int m_replyCode;
};

} // namespace quenza::ftpservice
