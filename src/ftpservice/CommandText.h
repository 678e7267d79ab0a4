#pragma once

#include "ftpservice/FtpAccount.h"
#include "platform/ftp/ControlCharacters.h"

#include <QString>
#include <QStringView>

namespace quenza::ftpservice {

// Text that ends up on an FTP command line: the control-character checks are the shared ones.
using ftp::holdsControlCharacter;
using ftp::withVisibleControls;

// Throws FtpError when the host, user or password holds a control character. The message names
// the field; it never shows the user or the password, which may carry injected commands and secrets.
void checkAccountText(const FtpAccount &account);

} // namespace quenza::ftpservice
