#pragma once

#include <QString>

#include <optional>

// How the name of a payroll result file says where it is delivered. Positions are counted from 1.
namespace quenza::transfer {

enum class FormaNombreResultado {
    Ninguna,   // not a result file: nothing of it is delivered
    Simple,    // first character one of A, J, P, S, T; the code starts at position 8
    Prefijada, // "WPZ", any character, then one of A, J, P, S, T; the code starts at position 12
};

FormaNombreResultado formaNombreResultado(const QString &nombre);

// The FTP directory of a result file of either shape, or nothing when the file is not delivered
// (its code holds "NULL" or "CONDICIÓN"). A marker "NOGIR" after the code is dropped, and so is the
// "GIR" of a marker "SURGIR" ("SUR" stays in the code). Prefixed names lose their extension ".ADI"
// for an additional payroll, ".INF" otherwise, in exactly that case.
//   A120524XXXXNOGIR.nap -> XXXX, A120524XXSURGIR.nap -> XXSUR, A120524XXGIR.nap -> XXGIR,
//   WPZ_A120524XXXXNOGIR.INF -> XXXX
std::optional<QString> codigoDirectorioFTP(const QString &nombre, bool nominaAdicional);

// The code folder of a result file of either shape in the regional tree, or nothing when the file
// is not delivered there. Unlike the FTP code, any "GIR" ends the code of a plain name, and the
// extension never belongs to it: A120524XXGIR.nap -> XX, A120524XXSURGIR.nap -> XXSUR.
std::optional<QString> codigoDirectorioRegional(const QString &nombre, bool nominaAdicional);

} // namespace quenza::transfer
