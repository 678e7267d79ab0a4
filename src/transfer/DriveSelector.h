#pragma once

#include <QComboBox>
#include <QString>

namespace quenza::transfer {

class DirectoryList;

// The file systems a folder can be chosen from: "/" and every mounted file system. Choosing one
// moves the bound directory list to it.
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
    DirectoryList *m_directoryList = nullptr;
};

} // namespace quenza::transfer
