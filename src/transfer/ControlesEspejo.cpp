/*
 * Lets the user pick a mirror folder or checks a typed one, giving nothing when there is no folder
 * to move to.
 */
#include "transfer/ControlesEspejo.h"

#include "platform/Errors.h"
#include "platform/Prompts.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quenza::transfer {

std::optional<QString> elegirRutaEspejo(const QString &rutaActual) {
    return prompts().browseForFolder(u"Seleccionar Directorio"_s, rutaActual);
}

std::optional<QString> rutaEspejoAlSalir(const QString &texto) {
    if (texto.isEmpty())
        return std::nullopt;
    // isDir follows symbolic links, so a link to a directory passes.
    if (!QFileInfo(texto).isDir())
        throw Error(u"Directorio no válido."_s);
    return texto;
}

} // namespace quenza::transfer
