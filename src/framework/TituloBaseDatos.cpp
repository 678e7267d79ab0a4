/*
 * Builds the caption text piece by piece and picks the engine's colour.
 */
#include "framework/TituloBaseDatos.h"

TituloBaseDatos TituloBaseDatos::Construir(const QString &motor, const QString &base, const QString &servidor,
                                           const QString &tipoConexion, bool traza) {
    TituloBaseDatos titulo;
    titulo.Texto = QStringLiteral("    Motor :") + motor;
    // For "ORA" the base text goes in the server's place, the base is left blank and servidor is
    // not used.
    if (motor != QLatin1String("ORA"))
        titulo.Texto += QStringLiteral("  Base: ") + base + QStringLiteral("  Servidor: ") + servidor;
    else
        titulo.Texto += QStringLiteral("  Base:              ") + QStringLiteral("  Servidor: ") + base;
    titulo.Texto += QStringLiteral("     Protocolo: ") + tipoConexion;
    if (motor == QLatin1String("ORA"))
        titulo.ColorMotor = QColor(0xFF, 0x00, 0x00);
    else if (motor == QLatin1String("MSSQL"))
        titulo.ColorMotor = QColor(0x00, 0x00, 0xFF);
    else if (motor == QLatin1String("PG"))
        titulo.ColorMotor = QColor(0x00, 0x80, 0x00);
    // Tested last, so tracing replaces the engine's colour and also colours an engine that has
    // none.
    if (traza)
        titulo.ColorMotor = QColor(0xFF, 0xFF, 0x06); // the platform's 0x06FFFF, blue-green-red
    return titulo;
}
