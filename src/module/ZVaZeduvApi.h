#pragma once

#include <cstdint>

// The C interface of libZVaZeduv.so: the entries a host resolves with dlsym, and the three
// functions with which it makes and frees the length-prefixed texts of the plain entries.
//
// Texts are UTF-16. A "W" entry takes null-terminated texts; a plain entry takes BSTRs: a pointer
// to the first character of a null-terminated UTF-16 text, preceded by its length in bytes as a
// 32-bit unsigned integer. A null text pointer is empty text. A window handle is the Qt window id
// of a widget of the host's process.

#define ZVAZEDUV_EXPORT __attribute__((visibility("default")))

extern "C" {

using ZVaZeduvBstr = char16_t *;
using ZVaZeduvHandle = std::uintptr_t;

// Loads the module: stores the session texts, creates the data module and the main window, and
// returns the main window's handle (0 when the load fails; the failure has been shown).
ZVAZEDUV_EXPORT ZVaZeduvHandle ZOpLoadDllW(ZVaZeduvHandle ventanaHost, const char16_t *tipoConexion,
                                           const char16_t *datoLogin1, const char16_t *servidorAplicacion,
                                           const char16_t *codigoUsuario, const char16_t *datoLogin3,
                                           const char16_t *empresaTipoUsuario, const char16_t *filtroRegistros,
                                           const char16_t *versionFecha);
ZVAZEDUV_EXPORT ZVaZeduvHandle ZOpLoadDll(ZVaZeduvHandle ventanaHost, ZVaZeduvBstr tipoConexion,
                                          ZVaZeduvBstr datoLogin1, ZVaZeduvBstr servidorAplicacion,
                                          ZVaZeduvBstr codigoUsuario, ZVaZeduvBstr datoLogin3,
                                          ZVaZeduvBstr empresaTipoUsuario, ZVaZeduvBstr filtroRegistros,
                                          ZVaZeduvBstr versionFecha);
// Closes and destroys the main window, then the data module. Does nothing when nothing is loaded.
ZVAZEDUV_EXPORT void ZOpUnLoadDll();

// The alternative server's identifiers as new BSTRs the caller frees with SysFreeString.
ZVAZEDUV_EXPORT ZVaZeduvBstr getServerGuidNet();
ZVAZEDUV_EXPORT ZVaZeduvBstr getServerNameNet();
ZVAZEDUV_EXPORT ZVaZeduvBstr getServerPublicT();
// The same identifiers as null-terminated texts owned by the module, valid while it is loaded.
ZVAZEDUV_EXPORT void getServerGuidNetW(const char16_t **texto);
ZVAZEDUV_EXPORT void getServerNameNetW(const char16_t **texto);
ZVAZEDUV_EXPORT void getServerPublicTW(const char16_t **texto);

// Size limits of the main window: height Alto - 18, width Ancho - 2 pixels. The W form takes
// decimal texts. Nothing happens without a main window.
ZVAZEDUV_EXPORT void CambiarAltura(std::int32_t alto);
ZVAZEDUV_EXPORT void CambiarTamano(std::int32_t alto, std::int32_t ancho);
ZVAZEDUV_EXPORT void CambiarTamanoW(const char16_t *alto, const char16_t *ancho);

// BSTR management.
ZVAZEDUV_EXPORT ZVaZeduvBstr SysAllocString(const char16_t *texto);
ZVAZEDUV_EXPORT ZVaZeduvBstr SysAllocStringLen(const char16_t *texto, std::uint32_t caracteres);
ZVAZEDUV_EXPORT void SysFreeString(ZVaZeduvBstr texto);

} // extern "C"
