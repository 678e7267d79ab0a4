#include "transfer/FileList.h"

#include "transfer/ListadoDirectorio.h"

#include <QStringList>

#include <algorithm>

namespace quenza::transfer {

FileList::FileList(QWidget *parent)
    : QListWidget(parent) {}

void FileList::setDirectory(const QString &directory) {
    m_directory = directory;
    refresh();
}

void FileList::setMask(const QString &mask) {
    m_mask = mask;
    refresh();
}

void FileList::refresh() {
    QStringList names;
    if (!m_directory.isEmpty()) {
        for (const QString &part : m_mask.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            names += archivosDirectorio(m_directory, part.trimmed());
        names.removeDuplicates();
        // Several masks list their files one after the other; the list shows them in one order.
        std::sort(names.begin(), names.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    }
    clear();
    addItems(names);
}

} // namespace quenza::transfer
