// The exported entry points of libZVaZeduv.so. Each converts its arguments, calls the module's
// lifecycle and hands any error to the application's error display: no exception reaches the host.

#include "module/Bstr.h"
#include "module/ModuleLifecycle.h"
#include "module/ZVaZeduvApi.h"
#include "platform/Application.h"
#include "platform/Guarded.h"

#include <exception>

namespace {

using namespace quenza::module;

// Catches every exception type, reports it and returns the failure value. As the function is
// noexcept, an exception that got past the handler would end the host's process; handleError is
// noexcept too. Callers name Result explicitly, so that a plain 0 or nullptr converts to the
// handle or text type.
template <typename Result, typename Body> Result guardedEntry(Result failure, Body &&body) noexcept {
    try {
        return body();
    } catch (...) {
        quenza::Application::instance().handleError(std::current_exception());
        return failure;
    }
}

// The length comes from scanning to the first null character, so the text must be null-terminated.
QString textOf(const char16_t *text) {
    return text ? QString::fromUtf16(text) : QString();
}

// Shared body of both load entries, which differ only in the text type and its converter.
// Characters a, b, null, c arrive as two characters through textOf but as four through textOfBstr,
// if the prefix says 8 bytes. All eight texts must have the same type for Text to be deduced.
template <typename Text, typename ToQString>
ZVaZeduvHandle load(ZVaZeduvHandle ventanaHost, ToQString toQString, Text tipoConexion, Text datoLogin1,
                    Text servidorAplicacion, Text codigoUsuario, Text datoLogin3, Text empresaTipoUsuario,
                    Text filtroRegistros, Text versionFecha) {
    // The conversions run inside the guarded body as well, so an error in one of them is also
    // displayed and turned into handle 0.
    return guardedEntry<ZVaZeduvHandle>(0, [&] {
        ArgumentosCarga arguments;
        arguments.VentanaHost = WId(ventanaHost);
        arguments.TipoConexion = toQString(tipoConexion);
        arguments.DatoLogin1 = toQString(datoLogin1);
        arguments.ServidorAplicacion = toQString(servidorAplicacion);
        arguments.CodigoUsuario = toQString(codigoUsuario);
        arguments.DatoLogin3 = toQString(datoLogin3);
        arguments.EmpresaTipoUsuario = toQString(empresaTipoUsuario);
        arguments.FiltroRegistros = toQString(filtroRegistros);
        arguments.VersionFecha = toQString(versionFecha);
        return ZVaZeduvHandle(loadModule(arguments));
    });
}

// Null can mean two things: newBstr found no memory, which displays nothing, or an exception was
// thrown and displayed.
ZVaZeduvBstr identifierBstr(const char16_t *identifier) {
    return guardedEntry<ZVaZeduvBstr>(nullptr, [identifier] { return newBstr(QString::fromUtf16(identifier)); });
}

// Hands out the address of the constant array itself, without a copy, so the caller must not free
// it. A null `texto` is ignored.
void identifierPointer(const char16_t **texto, const char16_t *identifier) {
    if (texto)
        *texto = identifier;
}

} // namespace

extern "C" {

ZVaZeduvHandle ZOpLoadDllW(ZVaZeduvHandle ventanaHost, const char16_t *tipoConexion, const char16_t *datoLogin1,
                           const char16_t *servidorAplicacion, const char16_t *codigoUsuario,
                           const char16_t *datoLogin3, const char16_t *empresaTipoUsuario,
                           const char16_t *filtroRegistros, const char16_t *versionFecha) {
    return load(ventanaHost, textOf, tipoConexion, datoLogin1, servidorAplicacion, codigoUsuario, datoLogin3,
                empresaTipoUsuario, filtroRegistros, versionFecha);
}

ZVaZeduvHandle ZOpLoadDll(ZVaZeduvHandle ventanaHost, ZVaZeduvBstr tipoConexion, ZVaZeduvBstr datoLogin1,
                          ZVaZeduvBstr servidorAplicacion, ZVaZeduvBstr codigoUsuario, ZVaZeduvBstr datoLogin3,
                          ZVaZeduvBstr empresaTipoUsuario, ZVaZeduvBstr filtroRegistros, ZVaZeduvBstr versionFecha) {
    return load(ventanaHost, textOfBstr, tipoConexion, datoLogin1, servidorAplicacion, codigoUsuario, datoLogin3,
                empresaTipoUsuario, filtroRegistros, versionFecha);
}

void ZOpUnLoadDll() {
    // Entries without a result have no failure value to return, so they use runGuarded in place of
    // guardedEntry.
    quenza::runGuarded([] { unloadModule(); });
}

ZVaZeduvBstr getServerGuidNet() {
    return identifierBstr(IdentificadoresServidor::GuidNet);
}
ZVaZeduvBstr getServerNameNet() {
    return identifierBstr(IdentificadoresServidor::NombreNet);
}
ZVaZeduvBstr getServerPublicT() {
    return identifierBstr(IdentificadoresServidor::TokenPublicoNet);
}

void getServerGuidNetW(const char16_t **texto) {
    identifierPointer(texto, IdentificadoresServidor::GuidNet);
}
void getServerNameNetW(const char16_t **texto) {
    identifierPointer(texto, IdentificadoresServidor::NombreNet);
}
void getServerPublicTW(const char16_t **texto) {
    identifierPointer(texto, IdentificadoresServidor::TokenPublicoNet);
}

void CambiarAltura(std::int32_t alto) {
    quenza::runGuarded([alto] { changeHeight(alto); });
}

// Height comes first, then width. Both are plain integers, so swapped arguments would compile
// unnoticed.
void CambiarTamano(std::int32_t alto, std::int32_t ancho) {
    quenza::runGuarded([alto, ancho] { changeSize(alto, ancho); });
}

// A null text becomes empty text, which is not a decimal integer: with a window present, "600" and
// null raise ConversionError and neither limit changes. Without a window the texts are not even
// parsed.
void CambiarTamanoW(const char16_t *alto, const char16_t *ancho) {
    quenza::runGuarded([alto, ancho] { changeSizeFromTexts(textOf(alto), textOf(ancho)); });
}

} // extern "C"
