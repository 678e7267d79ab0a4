#pragma once

#include <QString>

namespace quenza::dataset {
class RemoteServer;
}

namespace quenza::controls {

// Which notes of a window a user sees: the user's own notes plus the generic notes ("G") of the
// window, at form level (no field) or, with a field, for that field and value. Names and values
// are compared upper-cased.
struct NotesScope {
    QString user;
    QString form;
    QString field; // empty: form level
    QString value; // the field's value as text
};

// Whether any such note exists in GN_NOTAS, read through the application server (provider
// "DtsPGnNotas"). Field level applies when the trimmed field name is not empty.
bool notesExist(dataset::RemoteServer &server, const NotesScope &scope);

} // namespace quenza::controls
