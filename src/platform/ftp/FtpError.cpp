/*
 * Passes the message to the base Error and keeps the code and reply separately.
 */
#include "platform/ftp/FtpError.h"

namespace quenza::ftp {

FtpError::FtpError(QString message, int transportCode, QString serverReply)
    : Error(std::move(message))
    , m_transportCode(transportCode)
    , m_serverReply(std::move(serverReply)) {}

} // namespace quenza::ftp
