#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace quenza::transfer {

// One entry of a directory listing of the file-transfer web service.
struct EntradaDirectorio {
    EntradaDirectorio() = default;
    EntradaDirectorio(QString name, QString type, qint64 size = -1, QString modified = {})
        : Name(std::move(name))
        , Type(std::move(type))
        , Size(size)
        , Modified(std::move(modified)) {}

    QString Name; // at most 100 characters
    QString Type; // at most 1 character; "F" is a file, anything else a directory
    // A file's size in bytes and its change time as the server lists it, when the service gives
    // them; -1 and empty otherwise.
    qint64 Size = -1;
    QString Modified;

    bool esArchivo() const { return Type == u"F"; }
    friend bool operator==(const EntradaDirectorio &, const EntradaDirectorio &) = default;
};

// Reads the listing document the service answers with: a document element, grouping elements,
// and one element per entry holding the elements "name" and "type" (and, for a file, "size" and
// "modified" when the service gives them), in document order. Element names above "name" and
// "type" are not examined; a missing "name" or "type" reads as empty text.
// Raises quenza::Error with the parser's message when `data` is not well-formed XML.
QList<EntradaDirectorio> leerListadoServicio(const QString &data);

// The names the service left out of the listing (elements "Skipped" beside the groups, the name in
// their attribute "name", control characters written out), in document order. Raises as
// leerListadoServicio().
QStringList leerOmitidosServicio(const QString &data);

} // namespace quenza::transfer
