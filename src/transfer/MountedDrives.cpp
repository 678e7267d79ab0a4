/*
 * Takes a snapshot of the mount table and answers from it which mount point holds a folder. read()
 * filters the table once into m_rootPaths, and driveOf() then searches only that list, so mounts
 * made later appear after another read().
 */
#include "transfer/MountedDrives.h"

#include "platform/Shell.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <mntent.h>

#include <cstdio>
#include <memory>

namespace quenza::transfer {
namespace {

// Mounts no one stores payroll files on: the kernel's own views and device nodes.
bool isKernelMount(const QString &mountPoint, const QString &type) {
    static const QSet<QString> kernelTypes{
        QStringLiteral("autofs"),    QStringLiteral("binfmt_misc"), QStringLiteral("bpf"),
        QStringLiteral("cgroup"),    QStringLiteral("cgroup2"),     QStringLiteral("configfs"),
        QStringLiteral("debugfs"),   QStringLiteral("devpts"),      QStringLiteral("devtmpfs"),
        QStringLiteral("fusectl"),   QStringLiteral("hugetlbfs"),   QStringLiteral("mqueue"),
        QStringLiteral("nsfs"),      QStringLiteral("proc"),        QStringLiteral("pstore"),
        QStringLiteral("rootfs"),    QStringLiteral("rpc_pipefs"),  QStringLiteral("securityfs"),
        QStringLiteral("sysfs"),     QStringLiteral("tracefs")};
    if (kernelTypes.contains(type))
        return true;
    for (const QString &root : {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")})
        if (isWithin(mountPoint, root))
            return true;
    // /run holds the system's runtime state; removable media mount below /run/media.
    return isWithin(mountPoint, QStringLiteral("/run")) && !isWithin(mountPoint, QStringLiteral("/run/media"));
}

} // namespace

MountedDrives MountedDrives::read() {
    MountedDrives drives;
    drives.m_rootPaths.append(QStringLiteral("/"));
    // The deleter closes the table on every return; unique_ptr does not call it when the table
    // could not be opened, and "/" alone is then returned.
    const std::unique_ptr<FILE, int (*)(FILE *)> table(::setmntent("/proc/self/mounts", "r"), ::endmntent);
    if (!table)
        return drives;
    while (const ::mntent *entry = ::getmntent(table.get())) {
        // getmntent() reuses its buffer at the next call, so both fields are converted to QString
        // at once.
        const QString mountPoint = QString::fromLocal8Bit(entry->mnt_dir);
        if (!isKernelMount(mountPoint, QString::fromLocal8Bit(entry->mnt_type)))
            drives.m_rootPaths.append(mountPoint);
    }
    // The table normally lists "/" as well, and a mount point appears twice when one file system
    // is mounted over another; the first occurrence stays, which keeps "/" in front.
    drives.m_rootPaths.removeDuplicates();
    return drives;
}

QString MountedDrives::driveOf(const QString &folder) const {
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    // The canonical path follows symbolic links to the file system that really holds the folder.
    // It is empty for a folder that does not exist, and the cleaned absolute path is used then.
    const QString path = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    QString drive = QStringLiteral("/");
    // For "/data/nomina/2024" with "/data" and "/data/nomina" mounted, the lengths 1, 5 and 12
    // make "/data/nomina" win in whatever order they are listed.
    for (const QString &root : m_rootPaths)
        if (root.size() > drive.size() && isWithin(path, root))
            drive = root;
    return drive;
}

} // namespace quenza::transfer
