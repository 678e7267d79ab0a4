#pragma once

#include "platform/LogSink.h"

#include <QString>

class SClientDataSet;
class TFTPClientCustomObject;

namespace quenza::transfer {

// What the window hands to every request of the file-transfer web service: the service address
// (FURLService) and the FTP server's values as the configuration boxes hold them. The proxy values
// are the stored settings, sent only by the connect request.
struct DatosServicioFTP {
    QString urlServicio;
    QString servidor;
    QString puerto;
    QString usuario;
    QString contrasena;
    QString proxy;
    QString puertoProxy;
};

// The service address of a company: its WES_URLU when that holds an address, the service on the
// local machine otherwise.
QString direccionServicioFTP(const QString &wesUrlu);

// Reloads the service address of `codigoEmpresa` through the company's web-service settings
// (SClntDtStGnWebse, service type "F"), as direccionServicioFTP() chooses it.
QString cargarDireccionServicio(SClientDataSet &gnWebse, int codigoEmpresa);

// Puts the service address and the FTP server's values into `cliente`; no proxy.
void configurarCliente(TFTPClientCustomObject &cliente, const DatosServicioFTP &datos);

// VerificarServicio: whether the service at `urlServicio` answers, each step written to `registro`.
bool VerificarServicio(const QString &urlServicio, LogSink &registro);

} // namespace quenza::transfer
