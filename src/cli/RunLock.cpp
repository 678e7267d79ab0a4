/*
 * Holds an exclusive flock on one descriptor, opened by the constructor and closed by the
 * destructor. However the lock is taken, the holder then writes its process id into the file, and
 * holder() reads it without needing the lock, so a waiting run can name the other.
 */
#include "cli/RunLock.h"

#include "platform/Errors.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quenza::cli {

RunLock::RunLock(const QString &path)
    : m_path(path) {
    // O_CLOEXEC keeps the descriptor, and the lock with it, out of programs this process starts.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        throw Error(u"Cannot open the lock file %1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

RunLock::~RunLock() {
    if (m_fd >= 0)
        ::close(m_fd); // drops the lock
}

bool RunLock::tryAcquire() {
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        writeHolder();
        return true;
    }
    if (errno != EWOULDBLOCK)
        throw Error(u"Cannot lock %1: %2"_s.arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

void RunLock::acquire() {
    while (::flock(m_fd, LOCK_EX) != 0) {
        // A signal that only interrupts the wait starts it again.
        if (errno != EINTR)
            throw Error(u"Cannot lock %1: %2"_s.arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    writeHolder();
}

void RunLock::writeHolder() {
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Emptied first, so a shorter id leaves no digits of a longer one behind.
    if (::ftruncate(m_fd, 0) == 0) [[maybe_unused]]
        const ssize_t written = ::pwrite(m_fd, pid.constData(), size_t(pid.size()), 0);
}

qint64 RunLock::holder() const {
    char buffer[32] = {};
    const ssize_t got = ::pread(m_fd, buffer, sizeof buffer - 1, 0);
    // "4711\n" gives 4711, an empty file 0.
    return got > 0 ? QByteArray(buffer, int(got)).trimmed().toLongLong() : 0;
}

} // namespace quenza::cli
