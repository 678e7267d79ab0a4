#pragma once

#include <QComboBox>
#include <QString>

namespace quenza::transfer {

class DirectoryList;

// The file systems a folder can be chosen from: "/" and every mounted file system. Choosing one
// moves the bound directory list to it; otherwise it shows the file system of the list's folder,
// and nothing while the list shows no folder.
class DriveSelector final : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString Drive READ drive WRITE setDrive)

public:
    explicit DriveSelector(QWidget *parent = nullptr);

    QString drive() const { return currentText(); }
    // Selects the mount point `drive`, adding it when it was not listed.
    void setDrive(const QString &drive);
    void setDirectoryList(DirectoryList *directoryList);

private:
    void showDriveOf(const QString &folder);
    // Makes `drive` the current entry, adding it when it was not listed.
    void select(const QString &drive);

    DirectoryList *m_directoryList = nullptr;
};

} // namespace quenza::transfer
