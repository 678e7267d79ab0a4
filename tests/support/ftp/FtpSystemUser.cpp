#include "support/ftp/FtpSystemUser.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>

#include <pwd.h>

#include <stdexcept>

namespace quenza::test {

namespace {

constexpr auto userName = "quenzaftp";
// The account only exists for the test servers on loopback and has no login shell; a machine that
// wants another password sets QUENZA_TEST_FTP_PASSWORD.
constexpr auto defaultPassword = "quenza-ftp-test";
constexpr auto pamServiceName = "quenza-ftp-test";
constexpr auto pamService = "# Written by the Quenza test fixtures: password check only, for the FTP test user.\n"
                            "auth required pam_unix.so\n"
                            "account required pam_unix.so\n"
                            "session required pam_permit.so\n";

void run(const QString &program, const QStringList &arguments, const QByteArray &input = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("Cannot prepare the FTP test user: " + program.toStdString() + " failed: " +
                                 process.errorString().toStdString() + ": " + process.readAll().toStdString());
}

void writePamService() {
    QFile file(QStringLiteral("/etc/pam.d/") + QLatin1String(pamServiceName));
    if (file.open(QIODevice::ReadOnly) && file.readAll() == pamService)
        return;
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(pamService) < 0)
        throw std::runtime_error("Cannot write the PAM service of the FTP test user: " +
                                 file.errorString().toStdString());
}

} // namespace

FtpSystemUser FtpSystemUser::ensure() {
    // Parallel test processes must not race on useradd and /etc/shadow.
    QLockFile lock(QDir::tempPath() + QStringLiteral("/quenza-ftp-test-user.lock"));
    if (!lock.lock())
        throw std::runtime_error("Cannot lock the FTP test user's set-up");

    FtpSystemUser user;
    user.name = QLatin1String(userName);
    user.password = qEnvironmentVariable("QUENZA_TEST_FTP_PASSWORD", QLatin1String(defaultPassword));
    user.pamService = QLatin1String(pamServiceName);

    if (!getpwnam(userName))
        run(QStringLiteral("useradd"),
            {QStringLiteral("--no-create-home"), QStringLiteral("--home-dir"), QStringLiteral("/"),
             QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), QStringLiteral("--comment"),
             QStringLiteral("Quenza FTP test server"), user.name});
    run(QStringLiteral("chpasswd"), {}, (user.name + QLatin1Char(':') + user.password + QLatin1Char('\n')).toUtf8());
    writePamService();

    const passwd *entry = getpwnam(userName);
    if (!entry)
        throw std::runtime_error("The FTP test user was not created");
    user.uid = entry->pw_uid;
    user.gid = entry->pw_gid;
    return user;
}

} // namespace quenza::test
