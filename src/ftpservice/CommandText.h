#pragma once

#include "ftpservice/FtpAccount.h"

#include <QString>
#include <QStringView>

namespace quenza::ftpservice {

// Text that ends up on an FTP command line. A control character (CR, LF, NUL or any other C0
// character, or DEL) would end the command early and let the rest run as commands of its own.

bool holdsControlCharacter(QStringView text);

// The text with every control character written out ("\r", "\n", "\t", "\x00"), for messages and logs.
QString withVisibleControls(QStringView text);

// Throws FtpError when the host, user or password holds a control character. The message names
// the field; it never shows the user or the password, which may carry injected commands and secrets.
void checkAccountText(const FtpAccount &account);

} // namespace quenza::ftpservice
