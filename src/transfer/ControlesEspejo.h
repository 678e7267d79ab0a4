#pragma once

#include <QString>

#include <optional>

namespace quenza::transfer {

// BtnSelRuta1Click: the folder the user picks in the folder browser "Seleccionar Directorio",
// starting at `rutaActual`; nothing when the browser is cancelled. The window puts it into
// TxtRutaEspejo and moves lStDirEspejo to it.
std::optional<QString> elegirRutaEspejo(const QString &rutaActual);

// TxtRutaEspejoExit: the directory lStDirEspejo moves to when the path box loses the focus;
// nothing for an empty box. Raises quenza::Error "Directorio no válido." when the text names no
// existing directory.
std::optional<QString> rutaEspejoAlSalir(const QString &texto);

} // namespace quenza::transfer
