/*
 * Supplies the fixed folder names of the directory trees and reads a file name's type code and
 * date purely by character position. Each name or list is a function-local static, built on first
 * call and returned by reference, so a list made from others cannot meet them uninitialised. What
 * codigoTipo returns is what carpetaTipo takes.
 */
#include "transfer/VocabularioDirectorios.h"

namespace quenza::transfer::vocabulario {

const QStringList &regiones() {
    static const QStringList names{QStringLiteral("REGIONAL NORTE"), QStringLiteral("REGIONAL CENTRO"),
                                   QStringLiteral("REGIONAL MAGDALENA MEDIO"), QStringLiteral("REGIONAL ORIENTE")};
    return names;
}

const QString &carpetaMedic() {
    static const QString name = QStringLiteral("MEDIC");
    return name;
}

const QString &carpetaPed() {
    static const QString name = QStringLiteral("PED");
    return name;
}

const QStringList &carpetasRegionales() {
    static const QStringList names = QStringList{carpetaMedic(), carpetaPed()} + regiones();
    return names;
}

const QString &carpetaResultados() {
    static const QString name = QStringLiteral("RESULTADOS");
    return name;
}

const QString &carpetaSustitutos() {
    static const QString name = QStringLiteral("SUSTITUTOS");
    return name;
}

const QStringList &carpetasTipo() {
    // carpetaTipo and esCarpetaDeducciones pick entries by index, so reordering this list changes
    // where codes are filed.
    static const QStringList names{QStringLiteral("PLAN EDUCACIONAL"), QStringLiteral("SERVICIOS MÉDICOS"),
                                   QStringLiteral("PIGNORACIONES"), QStringLiteral("DEDUCCIONES")};
    return names;
}

const QStringList &carpetasCategoria() {
    // carpetaCategoria relies on these positions, 0 to 2.
    static const QStringList names{QStringLiteral("ACTIVOS"), QStringLiteral("JUBILADOS"),
                                   QStringLiteral("TEMPORALES")};
    return names;
}

QString carpetaTipo(const QString &codigo) {
    if (codigo == QLatin1String("PED"))
        return carpetasTipo().at(0);
    if (codigo == QLatin1String("MEDIC"))
        return carpetasTipo().at(1);
    if (codigo == QLatin1String("PIG"))
        return carpetasTipo().at(2);
    // An empty code from codigoTipo also lands here, so an unreadable name is not rejected.
    return carpetasTipo().at(3);
}

bool esCarpetaDeducciones(const QString &carpeta) {
    return carpeta == carpetasTipo().at(3);
}

std::optional<QString> carpetaCategoria(QChar letra) {
    switch (letra.unicode()) {
    case u'A':
        return carpetasCategoria().at(0);
    case u'J':
    case u'S': // substitutes are filed with the retirees
        return carpetasCategoria().at(1);
    case u'T':
        return carpetasCategoria().at(2);
    default:
        return std::nullopt;
    }
}

QString codigoTipo(const QString &nombreArchivo) {
    constexpr qsizetype codeStart = 7; // position 8, counted from 1
    const qsizetype underscore = nombreArchivo.indexOf(QLatin1Char('_'));
    // indexOf gives -1 without an underscore, so one test covers both cases; "J120524_1.txt" has
    // it at index 7 and yields no code.
    if (underscore <= codeStart)
        return {};
    // For J120524MEDIC_0001.txt the underscore is at index 12, so this takes 5 characters from 7.
    return nombreArchivo.mid(codeStart, underscore - codeStart);
}

QString textoFechaArchivo(const QString &nombreArchivo) {
    // The name stores the month first, hence the swap. Nothing is validated, and mid past the end
    // gives empty text: "J12" becomes "/12/".
    return nombreArchivo.mid(3, 2) + QLatin1Char('/') + nombreArchivo.mid(1, 2) + QLatin1Char('/') +
           nombreArchivo.mid(5, 2);
}

} // namespace quenza::transfer::vocabulario
