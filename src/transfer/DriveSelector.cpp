/*
 * Keeps a drive combo box and a bound directory list in step. A choice by the user moves the list,
 * and the list's directoryChanged comes back through showDriveOf to select the drive holding the
 * folder.
 */
#include "transfer/DriveSelector.h"

#include "platform/Guarded.h"
#include "transfer/DirectoryList.h"
#include "transfer/MountedDrives.h"

namespace quenza::transfer {

DriveSelector::DriveSelector(QWidget *parent)
    : QComboBox(parent) {
    addItems(MountedDrives::read().rootPaths());
    setCurrentIndex(-1); // until the bound list shows a folder
    // Long mount points must not widen the window.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    // activated fires for user choices only, so setCurrentIndex in select does not move the list
    // again. It also fires when the same drive is picked, which returns to its root.
    connect(this, &QComboBox::activated, this, guarded([this] {
                if (m_directoryList)
                    m_directoryList->setDirectory(currentText());
            }));
}

void DriveSelector::setDrive(const QString &drive) {
    select(drive);
    if (m_directoryList)
        m_directoryList->setDirectory(drive);
}

void DriveSelector::setDirectoryList(DirectoryList *directoryList) {
    // Otherwise the previous list would go on changing the selection.
    if (m_directoryList)
        disconnect(m_directoryList, nullptr, this, nullptr);
    m_directoryList = directoryList;
    if (!m_directoryList)
        return;
    connect(m_directoryList, &DirectoryList::directoryChanged, this, &DriveSelector::showDriveOf);
    showDriveOf(m_directoryList->directory());
}

void DriveSelector::showDriveOf(const QString &folder) {
    if (folder.isEmpty())
        setCurrentIndex(-1);
    else
        select(MountedDrives::read().driveOf(folder));
}

void DriveSelector::select(const QString &drive) {
    int index = findText(drive);
    // A drive not listed yet is appended, so there is always an entry to select.
    if (index < 0) {
        addItem(drive);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

} // namespace quenza::transfer
