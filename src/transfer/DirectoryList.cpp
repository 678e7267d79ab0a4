#include "transfer/DirectoryList.h"

#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "transfer/FileList.h"
#include "transfer/ListadoDirectorio.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace quenza::transfer {

DirectoryList::DirectoryList(QWidget *parent)
    : QListWidget(parent) {
    connect(this, &QListWidget::itemDoubleClicked, this, guarded([this](QListWidgetItem *item) { enter(item); }));
    setDirectory(QDir::currentPath());
}

void DirectoryList::setDirectory(const QString &directory) {
    const QFileInfo folder(directory);
    if (!folder.isDir())
        throw Error(QStringLiteral("Directory '%1' does not exist").arg(directory));
    const QString path = QDir::cleanPath(folder.absoluteFilePath());
    if (path == m_directory)
        return;
    m_directory = path;
    rebuild();
    if (m_fileList)
        m_fileList->setDirectory(m_directory);
    Q_EMIT directoryChanged(m_directory);
}

void DirectoryList::setFileList(FileList *fileList) {
    m_fileList = fileList;
    if (m_fileList)
        m_fileList->setDirectory(m_directory);
}

void DirectoryList::refresh() {
    if (m_directory.isEmpty())
        return;
    rebuild();
    if (m_fileList)
        m_fileList->refresh();
}

void DirectoryList::rebuild() {
    const QStringList entries = listadoDirectorio(m_directory);
    m_componentCount = int(m_directory.split(QLatin1Char('/'), Qt::SkipEmptyParts).size()) + 1;
    clear();
    addItems(entries);
    // The current folder is the last path component.
    setCurrentRow(m_componentCount - 1);
}

void DirectoryList::enter(QListWidgetItem *item) {
    const int index = row(item);
    if (index < 0)
        return;
    if (index < m_componentCount) {
        const QStringList components = m_directory.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        setDirectory(QLatin1Char('/') + components.mid(0, index).join(QLatin1Char('/')));
    } else {
        setDirectory(rutaHija(m_directory, item->text()));
    }
}

} // namespace quenza::transfer
