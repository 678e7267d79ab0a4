#pragma once

#include <QString>

namespace quenza::transfer {

// One file of an operation's preview ("Vista previa"): where it would go (empty when nowhere) and
// why: "aceptado", "fuera del rango", "fecha no válida", "ya existe", "reemplaza", ...
struct EntradaVistaPrevia {
    QString origen;
    QString destino;
    QString motivo;

    friend bool operator==(const EntradaVistaPrevia &, const EntradaVistaPrevia &) = default;
};

} // namespace quenza::transfer
