#pragma once

#include "platform/ftp/FtpSettings.h"

#include <QString>

#include <chrono>
#include <optional>

namespace quenza::transfer {

// What the tab "Configuración" offers for the window's direct FTP session.
struct ControlesSesionFTP {
    QString servidor;
    QString puerto;
    QString usuario;
    QString contrasena;
    bool pasivo = false;
    int soporteTLS = 0; // index of "Soporte TLS:"
    int metodoSSL = 0;  // index of "Protocolo SSL:"
    QString proxy;      // the stored proxy settings
    QString puertoProxy;
    int intentos = 5;
};

// The session settings for those values; an index outside the lists takes the first entry, a port
// that is no number the protocol's default.
ftp::FtpSettings ajustesSesionFTP(const ControlesSesionFTP &controles);

// The inactivity time TIE_INAC in minutes; none when it is empty, 0 or no number.
std::optional<std::chrono::minutes> tiempoInactividad(const QString &minutos);

} // namespace quenza::transfer
