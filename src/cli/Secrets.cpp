/*
 * Obtains a secret either from a file or from the person at the terminal. The file way throws a
 * Refusal for whatever it does not accept, while the terminal way returns nothing when no terminal
 * can be opened and leaves the decision to the caller.
 */
#include "cli/Secrets.h"

#include "cli/ExitCode.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quenza::cli {

QString readSecretFile(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    // Opened first and judged on the descriptor, so the file judged is the file read.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // A symbolic link as the last part of the path ends here too, because O_NOFOLLOW makes the
    // open fail.
    if (fd < 0)
        throw Refusal(ExitCode::Usage,
                      u"Cannot read the secret file %1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw Refusal(ExitCode::Usage, u"The secret file %1 is not a regular file"_s.arg(path));
    }
    // No group or other bit may be set: 0600 and 0400 pass, 0640 does not.
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        throw Refusal(ExitCode::Usage,
                      u"The secret file %1 may be read by others: it must belong to this user with mode 0600 or 0400 "
                      u"(chmod 600 %1)"_s.arg(path));
    }
    QFile file;
    // From here the QFile owns the descriptor and closes it on every way out, the throw below
    // included; only a failed open leaves that to this function.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Refusal(ExitCode::Usage, u"Cannot read the secret file %1: %2"_s.arg(path, file.errorString()));
    }
    const QByteArray line = file.readLine(4096);
    QString secret = QString::fromUtf8(line);
    // Line ends of either kind go, so "abc\r\n" gives "abc"; spaces belong to the secret and stay.
    while (secret.endsWith(u'\n') || secret.endsWith(u'\r'))
        secret.chop(1);
    if (secret.isEmpty())
        throw Refusal(ExitCode::Usage, u"The secret file %1 is empty"_s.arg(path));
    return secret;
}

bool hasTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<QString> askSecretOnTerminal(const QString &prompt) {
    // The controlling terminal is opened by name, so the question can be put even when standard
    // input is redirected; hasTerminal() looks at standard input instead.
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    termios saved{};
    const bool echoOff = ::tcgetattr(fd, &saved) == 0;
    if (echoOff) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still shows the Enter key, so later output starts on a new line.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    const QByteArray text = prompt.toUtf8();
    [[maybe_unused]] const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
    QByteArray typed;
    char c = 0;
    // End of input or a read error ends the answer as Enter does; an empty answer is returned as
    // an empty string, not as none.
    while (::read(fd, &c, 1) == 1 && c != '\n')
        typed.append(c);
    if (echoOff)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    return QString::fromUtf8(typed);
}

} // namespace quenza::cli
