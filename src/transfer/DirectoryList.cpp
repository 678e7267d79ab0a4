/*
 * Presents the current folder as a flat list whose rows stand for its path components followed by
 * its subfolders, with the depth kept in each item's data. A double click or Return goes through
 * enter, which turns the row back into a path and calls setDirectory. That method stores the path,
 * rebuilds the rows, passes the folder to the bound file list and finally emits directoryChanged.
 */
#include "transfer/DirectoryList.h"

#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "transfer/FileList.h"
#include "transfer/ListadoDirectorio.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QStringList>
#include <QStyle>
#include <QStyledItemDelegate>

namespace quenza::transfer {

namespace {

// Draws each entry indented by its level, so that a folder's children sit below and to the right of it.
class IndentedEntries final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem indented(option);
        // An entry at level 3 starts 36 pixels further right; an item without a level counts as 0.
        indented.rect.setLeft(option.rect.left() + indent(index));
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // Widened by the same indentation, so that deep entries are not cut off at the right.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(indent(index), 0);
    }

private:
    static int indent(const QModelIndex &index) {
        return index.data(DirectoryList::LevelRole).toInt() * DirectoryList::IndentPixels;
    }
};

} // namespace

DirectoryList::DirectoryList(QWidget *parent)
    : QListWidget(parent) {
    setItemDelegate(new IndentedEntries(this));
    // enter can raise Error through setDirectory, so the double click and the key press both go
    // through the guarded helpers.
    connect(this, &QListWidget::itemDoubleClicked, this, guarded([this](QListWidgetItem *item) { enter(item); }));
}

void DirectoryList::keyPressEvent(QKeyEvent *event) {
    // Without a current entry the key falls through to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        runGuarded([this] { enter(currentItem()); });
        return;
    }
    QListWidget::keyPressEvent(event);
}

QString DirectoryList::chosenDirectory() const {
    if (!m_directory.isEmpty())
        return m_directory;
    // The object name is the fallback; the title of the nearest enclosing group box replaces it in
    // the message.
    QString name = objectName();
    for (const QWidget *widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (const auto *group = qobject_cast<const QGroupBox *>(widget)) {
            name = group->title().trimmed();
            break;
        }
    }
    throw Error(QStringLiteral("No se ha elegido la carpeta de «%1»").arg(name));
}

void DirectoryList::setDirectory(const QString &directory) {
    const QFileInfo folder(directory);
    if (!folder.isDir())
        throw Error(QStringLiteral("Directory '%1' does not exist").arg(directory));
    // rebuild and enter split this path at "/", so it must be absolute and free of ".." parts:
    // "/srv/datos/../fotos/" becomes "/srv/fotos".
    const QString path = QDir::cleanPath(folder.absoluteFilePath());
    // Ends a repeated choice without a signal, which also stops listeners that set the same folder
    // again from looping.
    if (path == m_directory)
        return;
    // Assigned before rebuild, which reads the folder from here.
    m_directory = path;
    rebuild();
    if (m_fileList)
        m_fileList->setDirectory(m_directory);
    Q_EMIT directoryChanged(m_directory);
}

void DirectoryList::setFileList(FileList *fileList) {
    // The list is not owned; null unbinds it. A newly bound list receives the current folder at
    // once, even an empty one.
    m_fileList = fileList;
    if (m_fileList)
        m_fileList->setDirectory(m_directory);
}

void DirectoryList::refresh() {
    if (m_directory.isEmpty())
        return;
    // Calls rebuild directly, because setDirectory returns early for an unchanged path. No
    // directoryChanged is emitted.
    rebuild();
    if (m_fileList)
        m_fileList->refresh();
}

void DirectoryList::rebuild() {
    const QStringList entries = listadoDirectorio(m_directory);
    // "/srv/fotos" has two parts plus the root, so 3: rows 0 to 2 are the path at levels 0 to 2,
    // and the rows from 3 on are subfolders, all at level 3.
    m_componentCount = int(m_directory.split(QLatin1Char('/'), Qt::SkipEmptyParts).size()) + 1;
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (int index = 0; index < entries.size(); ++index) {
        const bool onPath = index < m_componentCount;
        auto *entry = new QListWidgetItem(onPath ? open : closed, entries.at(index), this);
        entry->setData(LevelRole, onPath ? index : m_componentCount);
    }
    // The current folder is the last path component.
    setCurrentRow(m_componentCount - 1);
}

void DirectoryList::enter(QListWidgetItem *item) {
    // The row is worked out first, because setDirectory rebuilds the list and deletes the item; it
    // must not be used after that call.
    const int index = row(item);
    if (index < 0)
        return;
    if (index < m_componentCount) {
        const QStringList components = m_directory.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // In "/srv/fotos", row 1 keeps one component and gives "/srv", while row 0 keeps none and
        // gives "/".
        setDirectory(QLatin1Char('/') + components.mid(0, index).join(QLatin1Char('/')));
    } else {
        setDirectory(rutaHija(m_directory, item->text()));
    }
}

} // namespace quenza::transfer
