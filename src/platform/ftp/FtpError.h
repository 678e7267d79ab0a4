#pragma once

#include "platform/Errors.h"

namespace quenza::ftp {

// A failed FTP operation. The message carries the operation and its target first, then the
// transport's reason and the server's last reply.
class FtpError : public Error {
public:
    FtpError(QString message, int transportCode, QString serverReply);

    int transportCode() const noexcept { return m_transportCode; }        // the libcurl result, 0 for our own checks
    const QString &serverReply() const noexcept { return m_serverReply; } // e.g. "550 Failed to change directory."

private:
    int m_transportCode;
    QString m_serverReply;
};

} // namespace quenza::ftp
