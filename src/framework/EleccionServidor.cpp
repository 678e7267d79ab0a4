/*
 * Copies a session's server choice into a connection: first the classic values, then, for kinds
 * other than DCOM, the alternative ones over them.
 */
#include "framework/EleccionServidor.h"

#include "data/USDCOMConnection.h"
#include "module/VEvUvada.h"

void AplicarEleccionServidor(SDCOMConnection &conexion, const ContextoSesion &contexto) {
    conexion.setComputerName(contexto.ServidorAplicacion);
    conexion.setServerGUID(contexto.GuidServidorDcom);
    // Must follow the GUID: outside loading, a changed name that is registered here replaces the
    // GUID just set with its own class id; otherwise that GUID stays.
    conexion.setServerName(contexto.NombreServidorDcom);
    conexion.setServerGUIDNet(QString());
    conexion.setServerNameNet(QString());
    conexion.setPublicKeyToken(QString());
    if (contexto.TipoConexion == QLatin1String("DCOM"))
        return;
    conexion.setComputerName(QString());
    conexion.setServerGUID(contexto.GuidServidorNet);
    conexion.setServerGUIDNet(contexto.GuidServidorNet);
    conexion.setServerName(contexto.NombreServidorNet);
    conexion.setServerNameNet(contexto.NombreServidorNet);
    conexion.setPublicKeyToken(contexto.TokenPublicoServidorNet);
}
