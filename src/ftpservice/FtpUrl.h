#pragma once

#include "ftpservice/FtpAccount.h"

#include <QByteArray>
#include <QString>

namespace quenza::ftpservice {

enum class FtpUrlKind { Directory, File };

// The libcurl URL of a remote path on the account's server (credentials are passed apart). An
// absolute path ("/NORTE/ENERO") stays absolute on the server, a relative one is taken from the
// login directory. Every path segment is percent-encoded, so blanks, "#" or "%" in names reach
// the server as written; a host that is not a plain name or address, or a host, user, password or
// path holding a control character (which would end the FTP command line), is refused with FtpError.
QByteArray ftpUrl(const FtpAccount &account, const QString &path, FtpUrlKind kind);

} // namespace quenza::ftpservice
