/*
 * Finds a company's file-transfer service address, fills a client with the connection values and
 * tests whether the service answers. cargarDireccionServicio runs the query and passes its result
 * through direccionServicioFTP, so a missing row and a blank address both end in the default one.
 */
#include "transfer/ServicioFTP.h"

#include "data/FTPClientLibrary.h"
#include "data/USClientDataSet.h"
#include "platform/Errors.h"
#include "transfer/OperationSinks.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace quenza::transfer {

namespace {

// Pads with spaces to 59 characters; a longer line is kept whole, not cut.
QString padded(const QString &line) {
    return line.leftJustified(59, u' ');
}

} // namespace

QString direccionServicioFTP(const QString &wesUrlu) {
    const QString direccion = wesUrlu.trimmed();
    return direccion.isEmpty() ? TFTPClientCustomObject::defaultURL() : direccion;
}

QString cargarDireccionServicio(SClientDataSet &gnWebse, int codigoEmpresa) {
    // The order matters: close, set the text, fill the parameters named in that text, then open.
    gnWebse.close();
    gnWebse.setSQL({padded(u"Select * from Gn_WEBSE"_s), padded(u"where  COD_EMPR = :P_COD_EMPR"_s),
                    padded(u"and    TIP_SERV = :P_TIP_SERV"_s)});
    gnWebse.paramByName(u"P_COD_EMPR"_s).value = codigoEmpresa;
    gnWebse.paramByName(u"P_TIP_SERV"_s).value = u"F"_s;
    gnWebse.open();
    const QString wesUrlu = gnWebse.isEmpty() ? QString() : gnWebse.fieldByName(u"WES_URLU"_s).asString();
    return direccionServicioFTP(wesUrlu);
}

void configurarCliente(TFTPClientCustomObject &cliente, const DatosServicioFTP &datos) {
    cliente.URL = datos.urlServicio;
    cliente.Host = datos.servidor;
    cliente.Port = datos.puerto;
    cliente.User = datos.usuario;
    cliente.Password = datos.contrasena;
}

bool VerificarServicio(const QString &urlServicio, LogSink &registro) {
    const QString problemas = u"BTNCONECTAR - Problemas verificando Servicio de Transferencia de Archivos..."_s;
    registro.append(u"BTNCONECTAR - Verificando Servicio de Transferencia de Archivos..."_s);
    if (urlServicio.isEmpty()) {
        registro.append(u"BTNCONECTAR - Servicio de Transferencia de Archivos no disponible..."_s);
        return false;
    }
    // Failure has two forms, a nonzero output code and a std::exception. Both are logged with the
    // same prefix and return false, so the caller needs no handler for them.
    try {
        // A client of its own, given only the address, so the check sets no FTP user or password.
        TFTPClientCustomObject cliente;
        cliente.URL = urlServicio;
        const auto &salida = cliente.IsServiceOnline();
        if (salida.CODIGO_SALIDA.get() == 0) {
            registro.append(u"BTNCONECTAR - Servicio de Transferencia de Archivos OK..."_s);
            return true;
        }
        registro.append(problemas + salida.DESCRIPCION_SALIDA.get());
    } catch (const std::exception &error) {
        registro.append(problemas + messageOf(error));
    }
    return false;
}

} // namespace quenza::transfer
