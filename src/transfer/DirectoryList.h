#pragma once

#include <QListWidget>
#include <QString>

class QListWidgetItem;

namespace quenza::transfer {

class FileList;

// A folder tree shown as a list: the components of the current folder's path (the root first),
// then its subfolders in name order regardless of letter case. Double-clicking an entry moves to
// it. A bound file list follows the current folder.
class DirectoryList final : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(QString Directory READ directory WRITE setDirectory NOTIFY directoryChanged)

public:
    explicit DirectoryList(QWidget *parent = nullptr);

    QString directory() const { return m_directory; }
    // Moves to `directory`; raises quenza::Error when it names no existing folder, and leaves the
    // list where it was.
    void setDirectory(const QString &directory);
    void setFileList(FileList *fileList);
    // Reads the current folder again (and its bound file list), after an operation wrote into it.
    void refresh();
    FileList *fileList() const { return m_fileList; }

Q_SIGNALS:
    void directoryChanged(const QString &directory);

private:
    void rebuild();
    void enter(QListWidgetItem *item);

    QString m_directory;
    int m_componentCount = 0; // entries before the subfolders: "/" and the path's folders
    FileList *m_fileList = nullptr;
};

} // namespace quenza::transfer
