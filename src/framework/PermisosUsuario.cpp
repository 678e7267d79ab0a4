/*
 * Reads three neighbouring letters of a text: the user type and, right after it, the two
 * permission letters. EvaluarPermisos may replace the second letter according to the type, and
 * ejecucion later works from the letters that result.
 */
#include "framework/PermisosUsuario.h"

namespace {

// The one-letter text at a 1-based position; empty beyond the end.
QString letraEn(const QString &texto, int posicion) {
    if (posicion < 1 || posicion > texto.size())
        return {};
    return texto.mid(posicion - 1, 1);
}

} // namespace

int PosicionTipoUsuario(const QString &empresaTipoUsuario) {
    // The order of the letters decides, not their place in the text: "AXC" gives 3, although "A"
    // stands first.
    for (const QChar letra : {QLatin1Char('C'), QLatin1Char('D'), QLatin1Char('A')}) {
        const qsizetype indice = empresaTipoUsuario.indexOf(letra);
        if (indice >= 0)
            return int(indice) + 1;
    }
    return 0;
}

PermisosUsuario EvaluarPermisos(const QString &codigoUsuario, const QString &texto, int posicion) {
    PermisosUsuario permisos;
    if (codigoUsuario.isEmpty())
        return permisos;
    const QString tipo = letraEn(texto, posicion);
    permisos.LetraPermiso1 = letraEn(texto, posicion + 1);
    permisos.LetraPermiso2 = letraEn(texto, posicion + 2);
    // Type "C" needs the second permission letter: "CS" at position 1 is refused, "CSN" is
    // accepted, and "D" alone is enough.
    permisos.AccesoPermitido = !permisos.LetraPermiso2.isEmpty() || (!tipo.isEmpty() && tipo != QLatin1String("C"));
    if (!permisos.AccesoPermitido)
        return permisos;
    if (tipo == QLatin1String("A")) {
        permisos.LetraPermiso2 = QStringLiteral("N");
        permisos.VerAuditoria = true;
    } else if (tipo == QLatin1String("D")) {
        // ejecucion still needs "S" or "N" as the first letter before it enables the buttons.
        permisos.LetraPermiso2 = QStringLiteral("S");
    } else if (tipo != QLatin1String("C")) {
        permisos.LetraPermiso2 = QStringLiteral("N");
    }
    return permisos;
}

PermisosUsuario::Ejecucion PermisosUsuario::ejecucion() const {
    if (LetraPermiso2 == QLatin1String("N"))
        return Ejecucion::Deshabilitar;
    if (LetraPermiso2 == QLatin1String("S") &&
        (LetraPermiso1 == QLatin1String("S") || LetraPermiso1 == QLatin1String("N")))
        return Ejecucion::Habilitar;
    return Ejecucion::SinCambio;
}
