/*
 * Builds the folder and file names that the lists show, and joins a name to its folder, using
 * plain strings and QDir without keeping any state.
 */
#include "transfer/ListadoDirectorio.h"

#include <QDir>

namespace quenza::transfer {

QStringList listadoDirectorio(const QString &directory) {
    // Made absolute and cleaned before the split: "/srv//a/../b" becomes "/srv/b" and starts the
    // entries with "/", "srv", "b".
    const QString path = QDir::cleanPath(QDir(directory).absolutePath());
    QStringList entries{QStringLiteral("/")};
    entries += path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    entries += QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    return entries;
}

QStringList archivosDirectorio(const QString &directory, const QString &mask) {
    // Without QDir::CaseSensitive the name filter matches regardless of letter case.
    return QDir(directory).entryList({mask}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

QString rutaHija(const QString &directory, const QString &name) {
    if (directory.endsWith(QLatin1Char('/')))
        return directory + name;
    return directory + QLatin1Char('/') + name;
}

} // namespace quenza::transfer
