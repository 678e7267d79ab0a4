#pragma once

#include <QListWidget>
#include <QString>

class QKeyEvent;
class QListWidgetItem;

namespace quenza::transfer {

class FileList;

// A folder tree shown as a list: the components of the current folder's path (the root first),
// each indented one step further than its parent, then its subfolders one step further still, in
// name order regardless of letter case. Double-clicking an entry moves to it. A bound file list
// follows the current folder.
//
// A new list shows no folder until one is set (the configured path, or the user's choice), so
// that no operation works on a folder nobody chose.
class DirectoryList final : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(QString Directory READ directory WRITE setDirectory NOTIFY directoryChanged)

public:
    explicit DirectoryList(QWidget *parent = nullptr);

    // The indentation step of an entry, in the item's LevelRole: 0 for "/", 1 for its child, ...
    static constexpr int LevelRole = Qt::UserRole + 1;
    static constexpr int IndentPixels = 12;

    // The current folder; empty while none has been set.
    QString directory() const { return m_directory; }
    // The current folder for an operation that reads or writes there; raises quenza::Error naming
    // the list when no folder has been chosen.
    QString chosenDirectory() const;
    // Moves to `directory`; raises quenza::Error when it names no existing folder, and leaves the
    // list where it was.
    void setDirectory(const QString &directory);
    void setFileList(FileList *fileList);
    // Reads the current folder again (and its bound file list), after an operation wrote into it.
    void refresh();
    FileList *fileList() const { return m_fileList; }

Q_SIGNALS:
    void directoryChanged(const QString &directory);

protected:
    // Return or Enter opens the current entry, as a double click does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void enter(QListWidgetItem *item);

    QString m_directory;
    int m_componentCount = 0; // entries before the subfolders: "/" and the path's folders
    FileList *m_fileList = nullptr;
};

} // namespace quenza::transfer
