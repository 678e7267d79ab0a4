/*
 * Names the files that belong to a window instance and lists the instances whose process still
 * runs. The lock file is the test of life: liveEntries tries to lock it and reads the entry only
 * when another holder keeps it from doing so. Files whose lock is free or missing are deleted in
 * the same pass, so listing also cleans the folder. A writer must therefore hold its lock before
 * its entry appears.
 */
#include "framework/InstanceDirectory.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quenza::framework {

namespace {

// Whether the process that owns the lock file still holds it. A lock file that is missing or can
// be locked belongs to no live process.
bool heldByLiveProcess(const QString &lockPath) {
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB makes the call return at once. Only EWOULDBLOCK, the refusal caused by another
    // holder, counts as held; any other error reads as not held.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // releases the lock when this reader took it
    return held;
}

} // namespace

QString InstanceDirectory::defaultFolder() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime + QStringLiteral("/quenza-instances");
}

InstanceDirectory::InstanceDirectory(QString folder)
    : m_folder(std::move(folder)) {}

void InstanceDirectory::ensureExists() const {
    // An existing folder keeps its permissions; the mode is set only on a folder created here.
    if (QDir(m_folder).exists())
        return;
    if (!QDir().mkpath(m_folder))
        throw OSError::fromErrno(QStringLiteral("Cannot create the instance folder %1").arg(m_folder));
    ::chmod(QFile::encodeName(m_folder).constData(), S_IRWXU);
}

QString InstanceDirectory::entryPath(const QString &id) const {
    return m_folder + QLatin1Char('/') + id + QStringLiteral(".json");
}

QString InstanceDirectory::lockPath(const QString &id) const {
    return m_folder + QLatin1Char('/') + id + QStringLiteral(".lock");
}

QString InstanceDirectory::socketPath(const QString &id) const {
    return m_folder + QLatin1Char('/') + id + QStringLiteral(".sock");
}

QList<InstanceEntry> InstanceDirectory::liveEntries() const {
    QList<InstanceEntry> entries;
    const QDir folder(m_folder);
    // The order is that of text, not of numbers: "100-10.json" comes before "100-2.json".
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        // Drops the five characters of ".json": "4711-1.json" gives the id "4711-1".
        const QString id = file.chopped(5);
        if (!heldByLiveProcess(lockPath(id))) {
            QFile::remove(entryPath(id));
            QFile::remove(socketPath(id));
            QFile::remove(lockPath(id));
            continue;
        }
        QFile entryFile(entryPath(id));
        if (!entryFile.open(QIODevice::ReadOnly))
            continue; // removed meanwhile
        // Content that is not valid JSON gives an empty object, so the instance is still listed,
        // with process id 0 and an empty class and title.
        const QJsonObject object = QJsonDocument::fromJson(entryFile.readAll()).object();
        InstanceEntry entry;
        entry.id = id;
        entry.processId = object.value(QStringLiteral("pid")).toInteger();
        // As text the 64-bit id survives in full, whereas a JSON number held as a double is exact
        // only up to 2^53. Text that is not a number gives 0.
        entry.windowId = quint64(object.value(QStringLiteral("window")).toString().toULongLong());
        entry.className = object.value(QStringLiteral("class")).toString();
        entry.title = object.value(QStringLiteral("title")).toString();
        entry.socketPath = socketPath(id);
        entries.append(entry);
    }
    return entries;
}

} // namespace quenza::framework
