#pragma once

#include <QString>
#include <QStringList>
#include <QtGui/qwindowdefs.h>

#include <optional>

// The session context the host hands over when it loads the module, and the rules that turn the
// load arguments into it.

// The identifiers of the module's two application-server builds. The module stores them at every
// load and hands the alternative server's ones to the host on request; they are null-terminated so
// that the host may keep a pointer to them for the life of the module.
namespace IdentificadoresServidor {
inline constexpr char16_t GuidDcom[] = u"{5548CBC8-FCAC-4A70-ABC7-E8C510E365B1}";
inline constexpr char16_t NombreDcom[] = u"ZVaZeduv.ZVaZeduvDmr";
inline constexpr char16_t GuidNet[] = u"{C661A159-E85F-4E5C-9BEA-E54EB3038E77}";
inline constexpr char16_t NombreNet[] = u"ZVaZeduvBD.ZVaZeduv";
inline constexpr char16_t TokenPublicoNet[] = u"9b3c81f60dd4a7c2";
} // namespace IdentificadoresServidor

// The nine arguments of a load call, already converted to text; a null text pointer is empty text.
struct ArgumentosCarga {
    WId VentanaHost = 0;
    QString TipoConexion;
    QString DatoLogin1;
    QString ServidorAplicacion;
    QString CodigoUsuario;
    QString DatoLogin3;
    QString EmpresaTipoUsuario;
    QString FiltroRegistros;
    QString VersionFecha; // "version;date"
};

// The values of one loaded module: written by the load, read by every window and dataset of the
// module for its whole life. One instance per loaded module (instancia()).
struct ContextoSesion {
    static ContextoSesion &instancia();

    // Load steps 1 to 6: the host's window becomes the owner of the module's application object,
    // the texts are stored, the filter is reduced, the server identifiers are set and the version
    // text is cut into version and date.
    void AsignarArgumentosCarga(const ArgumentosCarga &argumentos);

    WId VentanaHost = 0;
    QString TipoConexion;
    QString DatoLogin1;
    QString ServidorAplicacion;
    QString CodigoUsuario;
    QString DatoLogin3;
    QString EmpresaTipoUsuario;
    QString FiltroRegistros;
    QString VersionCliente;
    QString FechaCliente;
    QString CodigoPrograma;

    QString GuidServidorDcom;
    QString NombreServidorDcom;
    QString GuidServidorNet;
    QString NombreServidorNet;
    QString TokenPublicoServidorNet;

    // Filled by the process window's show sequence and read by its services.
    QString UsuarioWindows;
    QString EmpresaInicial;
    QString EmpresaActual;
    qint16 PosicionTipoUsuario = 0;
    QString TipoUsuario;
    QString LetraPermiso1;
    QString LetraPermiso2;
    bool VerAuditoria = false;
    bool FiltroPendiente = false;
    QString MotorBaseDatos;
    QString DireccionEquipo;
    // The DigiFlags variable codes of the program for the working company; exists from the show
    // sequence until the window closes.
    std::optional<QStringList> CodigosDigiflags;
};

// Removes leading and trailing blanks and control characters (every character up to U+0020).
QString RecortarBlancos(const QString &texto);

// Keeps of a filter text only its earliest token that begins with "AND" (any letter case): tokens
// are words separated by blanks, or whole texts wrapped in double quotes. A filter without such a
// token reduces to empty text.
QString ReducirFiltro(QString filtro);

// The client's "version;date" text cut at its first ";": the version before it, the rest (further
// ";" included) as the date. Without ";" the whole text is the version and the date is empty.
struct VersionFechaCliente {
    QString Version;
    QString Fecha;
};
VersionFechaCliente CortarVersionFecha(const QString &texto);
