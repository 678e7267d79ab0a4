#pragma once

#include <QString>
#include <QStringList>

// How the directory and file lists of the main window list a folder; the classification walks go
// by these listings.
namespace quenza::transfer {

// The entries a directory list shows for `directory`: the components of its path (the root "/"
// first, then each folder on the way down, the directory itself last), then its immediate
// subdirectories in ascending name order regardless of letter case. Hidden folders (whose name
// starts with a dot) are not listed.
QStringList listadoDirectorio(const QString &directory);

// The names of the files of `directory` that match `mask` ("*.txt") regardless of letter case, in
// name order regardless of letter case. Hidden files are not listed.
QStringList archivosDirectorio(const QString &directory, const QString &mask);

// `directory` + "/" + `name`, without doubling the separator after the root.
QString rutaHija(const QString &directory, const QString &name);

} // namespace quenza::transfer
