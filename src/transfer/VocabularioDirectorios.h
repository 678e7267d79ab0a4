#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

// The folder names every operation on the regional and classification trees shares, and how a
// payroll interface file's name is read.
//
// File-name layout, positions counted from 1 on the bare name (extension included): 1 staff
// category letter, 2-3 month, 4-5 day, 6-7 two-digit year, 8 up to the character before the first
// "_" the file-type code. J120524MEDIC_0001.txt is a retiree file of 5 December 2024, code MEDIC.
namespace quenza::transfer::vocabulario {

// The four regions, in the processing order used everywhere.
const QStringList &regiones();

// The two first-level folders of a regional tree for files of no particular region.
const QString &carpetaMedic(); // "MEDIC"
const QString &carpetaPed();   // "PED"

// The folders the regional copy transfers, in its order: "MEDIC", "PED", then the four regions.
const QStringList &carpetasRegionales();

// The results folder of a classification tree.
const QString &carpetaResultados(); // "RESULTADOS"

// Category folder that classification never creates but the return of results also serves.
const QString &carpetaSustitutos(); // "SUSTITUTOS"

// The type folders, in the order of the type table: "PLAN EDUCACIONAL", "SERVICIOS MÉDICOS",
// "PIGNORACIONES", "DEDUCCIONES".
const QStringList &carpetasTipo();
// The category folders classification files into: "ACTIVOS", "JUBILADOS", "TEMPORALES".
const QStringList &carpetasCategoria();

// The type folder of a file-type code (compared exactly): "PED", "MEDIC" and "PIG" have folders of
// their own; every other code, the empty one included, goes to "DEDUCCIONES".
QString carpetaTipo(const QString &codigo);
// Whether the type folder is the catch-all "DEDUCCIONES".
bool esCarpetaDeducciones(const QString &carpeta);

// The category folder of a staff letter (compared exactly): A "ACTIVOS", J and S "JUBILADOS",
// T "TEMPORALES"; nothing for any other character.
std::optional<QString> carpetaCategoria(QChar letra);

// The file-type code of a file name: positions 8 up to the character before the first "_"; empty
// when the name has no "_" or its first "_" stands at position 8 or earlier.
QString codigoTipo(const QString &nombreArchivo);

// The date written in a file name as day/month/two-digit year text ("05/12/24" for
// J120524MEDIC_0001.txt); shorter pieces when the name is too short.
QString textoFechaArchivo(const QString &nombreArchivo);

} // namespace quenza::transfer::vocabulario
