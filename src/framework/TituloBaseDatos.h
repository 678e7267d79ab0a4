#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The caption that names the database after sign-on (the third item of the main menu) and the
// colour of the engine panel, from the engine, base and server texts of the sign-on answer.
struct TituloBaseDatos {
    QString Texto;
    std::optional<QColor> ColorMotor; // empty: the panel keeps its colour

    static TituloBaseDatos Construir(const QString &motor, const QString &base, const QString &servidor,
                                     const QString &tipoConexion, bool traza);
};
