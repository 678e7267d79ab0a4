#include "transfer/DriveSelector.h"

#include "platform/Guarded.h"
#include "transfer/DirectoryList.h"

#include <QStorageInfo>
#include <QStringList>

namespace quenza::transfer {

DriveSelector::DriveSelector(QWidget *parent)
    : QComboBox(parent) {
    QStringList drives{QStringLiteral("/")};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            drives.append(volume.rootPath());
    drives.removeDuplicates();
    addItems(drives);
    // Long mount points must not widen the window.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    connect(this, &QComboBox::activated, this, guarded([this] {
                if (m_directoryList)
                    m_directoryList->setDirectory(currentText());
            }));
}

void DriveSelector::setDrive(const QString &drive) {
    int index = findText(drive);
    if (index < 0) {
        addItem(drive);
        index = count() - 1;
    }
    setCurrentIndex(index);
    if (m_directoryList)
        m_directoryList->setDirectory(drive);
}

void DriveSelector::setDirectoryList(DirectoryList *directoryList) {
    m_directoryList = directoryList;
}

} // namespace quenza::transfer
