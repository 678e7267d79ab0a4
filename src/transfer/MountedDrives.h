#pragma once

#include <QString>
#include <QStringList>

namespace quenza::transfer {

// The mounted file systems a person can pick a folder from, read from the kernel's mount table
// in one pass. Qt's own volume list reads the whole table again for every entry it returns,
// which takes seconds where there are hundreds of mounts (containers, network namespaces).
class MountedDrives final {
public:
    // The mount table as it is now; kernel and pseudo file systems are left out.
    static MountedDrives read();

    // "/" first, then every other mount point in the order the table lists them.
    const QStringList &rootPaths() const { return m_rootPaths; }
    // The mount point holding `folder` (the longest one that contains it); "/" for a folder
    // on no listed file system.
    QString driveOf(const QString &folder) const;

private:
    QStringList m_rootPaths;
};

} // namespace quenza::transfer
