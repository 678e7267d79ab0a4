/*
 * Refuses an account whose host, user or password holds a control character, before such text can
 * split a command line.
 */
#include "ftpservice/CommandText.h"

#include "ftpservice/FtpError.h"

namespace quenza::ftpservice {

void checkAccountText(const FtpAccount &account) {
    const auto refuse = [](const QString &field) {
        throw FtpError(
            QStringLiteral("The FTP %1 holds a control character (such as CR or LF) and is refused").arg(field), 0);
    };
    // Fields are checked in order and the first bad one throws, with reply code 0.
    if (holdsControlCharacter(account.host))
        refuse(QStringLiteral("server name \"%1\"").arg(withVisibleControls(account.host)));
    if (holdsControlCharacter(account.user))
        refuse(QStringLiteral("user name"));
    if (holdsControlCharacter(account.password))
        refuse(QStringLiteral("password"));
}

} // namespace quenza::ftpservice
