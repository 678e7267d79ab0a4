/*
 * Turns the texts and list indexes of the window's controls into typed values: the settings of a
 * direct FTP session and an optional inactivity limit.
 */
#include "transfer/ActividadFTP.h"

namespace quenza::transfer {

ftp::FtpSettings ajustesSesionFTP(const ControlesSesionFTP &controles) {
    ftp::FtpSettings ajustes;
    ajustes.host = controles.servidor.trimmed();
    // Text that is no number gives 0 here; user and password are passed on untrimmed, since spaces
    // in them may count.
    ajustes.port = controles.puerto.trimmed().toInt();
    ajustes.user = controles.usuario;
    ajustes.password = controles.contrasena;
    ajustes.passive = controles.pasivo;
    ajustes.tlsSupport = ftp::tlsSupportFromIndex(controles.soporteTLS).value_or(ftp::TlsSupport::NotSupported);
    ajustes.sslMethod = ftp::sslMethodFromIndex(controles.metodoSSL).value_or(ftp::SslMethod::TlsV1);
    ajustes.proxyHost = controles.proxy.trimmed();
    ajustes.proxyPort = controles.puertoProxy.trimmed().toInt();
    ajustes.connectAttempts = qMax(1, controles.intentos);
    return ajustes;
}

std::optional<std::chrono::minutes> tiempoInactividad(const QString &minutos) {
    bool numero = false;
    const int valor = minutos.trimmed().toInt(&numero);
    // " 15 " gives 15 minutes; "0", "-3" and "abc" give none.
    if (!numero || valor <= 0)
        return std::nullopt;
    return std::chrono::minutes(valor);
}

} // namespace quenza::transfer
