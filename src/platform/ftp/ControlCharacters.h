#pragma once

#include <QString>
#include <QStringView>

namespace quenza::ftp {

// Control characters (CR, LF, NUL or any other C0 character, or DEL) in text that reaches an FTP
// command line or comes back in a listing: on a command line they would end the command early
// and let the rest run as commands of their own; in a listing they would split one name in two.

bool holdsControlCharacter(QStringView text);

// The text with every control character written out ("\r", "\n", "\t", "\x00"), for messages and logs.
QString withVisibleControls(QStringView text);

} // namespace quenza::ftp
