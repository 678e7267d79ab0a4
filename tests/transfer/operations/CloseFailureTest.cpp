// A replacing copy on a file system that reports write errors only when the file is closed (as
// network file systems do). This executable stands in its own `close` for every caller, so that a
// test can make the next close of a file written below its folder fail.

#include "OperationTestSupport.h"
#include "platform/Errors.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// While set, the next close of a descriptor open for writing on a file below this folder fails
// with EIO after releasing the descriptor, as close(2) does when the last writes did not reach
// the file.
QByteArray failingFolder;

bool writtenBelowFailingFolder(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return false;
    char target[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return length > 0 && QByteArray(target, int(length)).startsWith(QByteArray(failingFolder + '/'));
}

} // namespace

extern "C" int close(int fd) {
    if (!failingFolder.isEmpty() && writtenBelowFailingFolder(fd)) {
        failingFolder.clear();
        ::syscall(SYS_close, fd);
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_close, fd));
}

namespace quenza {
namespace {

using test::filesBelow;
using test::readFile;
using test::writeFile;

TEST(CopiaQueFallaAlCerrar, AReplacementWhoseCloseFailsKeepsTheDestinationAndReportsTheFailure) {
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    const QString origen = carpeta.filePath(QStringLiteral("origen/A120524XXXX.nap"));
    const QString destino = carpeta.filePath(QStringLiteral("destino/A120524XXXX.nap"));
    writeFile(origen, QByteArrayLiteral("nuevo"));
    writeFile(destino, QByteArrayLiteral("viejo"));

    failingFolder = QFile::encodeName(carpeta.filePath(QStringLiteral("destino")));
    EXPECT_THROW(copyFileReplacing(origen, destino), OSError);
    EXPECT_TRUE(failingFolder.isEmpty()) << "the copy closed no file it wrote";
    failingFolder.clear();

    // The copy whose last writes may be lost never took the destination's name.
    EXPECT_EQ(readFile(destino), QByteArrayLiteral("viejo"));
    EXPECT_EQ(filesBelow(carpeta.filePath(QStringLiteral("destino"))), QStringList{QStringLiteral("A120524XXXX.nap")});

    // Without the failure the same copy replaces it.
    copyFileReplacing(origen, destino);
    EXPECT_EQ(readFile(destino), QByteArrayLiteral("nuevo"));
}

} // namespace
} // namespace quenza
