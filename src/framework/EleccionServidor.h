#pragma once

#include <QString>

class SDCOMConnection;
struct ContextoSesion;

// Chooses the application-server build a process window connects to, from the session's
// connection kind and computer name: exactly "DCOM" keeps the classic server on the named computer
// (or this machine when the name is blank); any other kind selects the alternative server object,
// which always runs on this machine.
void AplicarEleccionServidor(SDCOMConnection &conexion, const ContextoSesion &contexto);
