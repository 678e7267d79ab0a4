#pragma once

#include <QString>

// The user's rights as the permission letters give them. The server's user-type text S (the
// company code, the user-type letter at the 1-based position P and up to two permission letters)
// decides whether the user may run the program, whether Accept and Selection stay enabled and
// whether exports show the audit fields.
struct PermisosUsuario {
    bool AccesoPermitido = false;
    bool VerAuditoria = false;
    QString LetraPermiso1;
    QString LetraPermiso2;

    // What the execution permission does to the Accept and Selection buttons.
    enum class Ejecucion { SinCambio, Habilitar, Deshabilitar };
    Ejecucion ejecucion() const;
};

// The position (1-based) of the user-type letter in a host's company-and-type text: the first "C",
// else the first "D", else the first "A" (case-sensitive); 0 when there is none.
int PosicionTipoUsuario(const QString &empresaTipoUsuario);

// Evaluates the letters of `texto` around position `posicion` for a user code; an empty user code
// is never granted access.
PermisosUsuario EvaluarPermisos(const QString &codigoUsuario, const QString &texto, int posicion);
