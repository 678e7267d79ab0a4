#pragma once

#include <QString>

#include <sys/types.h>

namespace quenza::test {

// A system account that one vsftpd test server serves, made for that server alone: a random name
// ("qzftp" and 10 hexadecimal digits), a fresh random password, no home, no login shell, and a PAM
// service of its own that checks only the password (the distribution's FTP service also insists
// on a login shell). Destruction removes the account and its PAM service; accounts that a killed
// test process left behind are removed by the next one. Needs root; safe from several test
// processes at once, and leaves every other account alone.
class FtpSystemUser final {
public:
    // Creates the account. Throws std::runtime_error with the failing command's output.
    FtpSystemUser();
    ~FtpSystemUser();
    FtpSystemUser(const FtpSystemUser &) = delete;
    FtpSystemUser &operator=(const FtpSystemUser &) = delete;

    const QString &name() const { return m_name; }
    const QString &password() const { return m_password; }
    const QString &pamService() const { return m_pamService; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }

private:
    QString m_name;
    QString m_password;
    QString m_pamService;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

} // namespace quenza::test
