#include "support/ftp/FtpSystemUser.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <pwd.h>
#include <signal.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace quenza::test {

namespace {

constexpr auto namePrefix = "qzftp";
// The comment names the test process that owns the account, so that a later process can tell a
// leftover from an account in use.
constexpr auto ownerComment = "Quenza FTP test server, process ";
constexpr auto pamServiceText = "# Written by the Quenza test fixtures: password check only, for one FTP test user.\n"
                            "auth required pam_unix.so\n"
                            "account required pam_unix.so\n"
                            "session required pam_permit.so\n";

QString pamFile(const QString &user) {
    return QStringLiteral("/etc/pam.d/") + user;
}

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

QString randomHex(int bytes) {
    QByteArray random(bytes, '\0');
    for (char &byte : random)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(random.toHex());
}

// Parallel test processes must not race on useradd, userdel and /etc/shadow.
QLockFile &accountsLock() {
    static QLockFile lock(QDir::tempPath() + QStringLiteral("/quenza-ftp-test-user.lock"));
    return lock;
}

void removeAccount(const QString &user) {
    // --force: a session process of the stopped server may still be ending. userdel gives up when
    // another program holds the account files' lock for a moment; 6 means the account is gone.
    constexpr int noSuchUser = 6;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int status = QProcess::execute(QStringLiteral("userdel"), {QStringLiteral("--force"), user});
        if (status == 0 || status == noSuchUser)
            break;
        QThread::msleep(200);
    }
    QFile::remove(pamFile(user));
}

// A process that ended but was not reaped yet (a zombie) counts as gone.
bool processRuns(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end < 0 || text.mid(end + 2, 1) != "Z";
}

// Accounts of this fixture whose test process is gone (killed before it could clean up).
void removeLeftovers() {
    std::vector<QString> leftovers;
    setpwent();
    while (const passwd *entry = getpwent()) {
        const QString name = QString::fromLocal8Bit(entry->pw_name);
        const QString comment = QString::fromLocal8Bit(entry->pw_gecos);
        if (!name.startsWith(QLatin1String(namePrefix)) || !comment.startsWith(QLatin1String(ownerComment)))
            continue;
        bool isNumber = false;
        const pid_t owner = pid_t(comment.mid(qsizetype(qstrlen(ownerComment))).toLongLong(&isNumber));
        if (isNumber && !processRuns(owner))
            leftovers.push_back(name);
    }
    endpwent();
    for (const QString &name : leftovers)
        removeAccount(name);
}

} // namespace

FtpSystemUser::FtpSystemUser()
    : m_name(QLatin1String(namePrefix) + randomHex(5))
    , m_password(randomHex(18))
    , m_pamService(m_name) {
    if (!accountsLock().lock())
        throw std::runtime_error("Cannot lock the FTP test users' set-up");
    try {
        removeLeftovers();
        run(QStringLiteral("useradd"),
            {QStringLiteral("--no-create-home"), QStringLiteral("--home-dir"), QStringLiteral("/"),
             QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), QStringLiteral("--comment"),
             QLatin1String(ownerComment) + QString::number(::getpid()), m_name});
        run(QStringLiteral("chpasswd"), {}, (m_name + QLatin1Char(':') + m_password + QLatin1Char('\n')).toUtf8());
        QFile file(pamFile(m_pamService));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(pamServiceText) < 0)
            throw std::runtime_error("Cannot write the PAM service of the FTP test user: " +
                                     file.errorString().toStdString());
        const passwd *entry = getpwnam(m_name.toLocal8Bit().constData());
        if (!entry)
            throw std::runtime_error("The FTP test user was not created");
        m_uid = entry->pw_uid;
        m_gid = entry->pw_gid;
    } catch (...) {
        removeAccount(m_name);
        accountsLock().unlock();
        throw;
    }
    accountsLock().unlock();
}

FtpSystemUser::~FtpSystemUser() {
    if (!accountsLock().lock())
        return;
    removeAccount(m_name);
    accountsLock().unlock();
}

} // namespace quenza::test
