#pragma once

#include <QString>

#include <sys/types.h>

namespace quenza::test {

// The system account vsftpd serves in the tests: no home, no login shell, a known password, and a
// PAM service of its own that checks only the password (the distribution's FTP service also
// insists on a login shell). Needs root; safe to call from several test processes at once.
struct FtpSystemUser {
    QString name;
    QString password;
    QString pamService;
    uid_t uid = 0;
    gid_t gid = 0;

    // Creates the account and the PAM service when missing and sets the password.
    // Throws std::runtime_error with the failing command's output.
    static FtpSystemUser ensure();
};

} // namespace quenza::test
