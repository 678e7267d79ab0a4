#pragma once

#include <QString>

class QCommandLineParser;

namespace quenza {
class ProfileFile;
}

namespace quenza::host {

// The eight texts the host hands to the module's load entry, in the order of its arguments 2 to 9.
struct SessionTexts {
    QString tipoConexion;
    QString datoLogin1;
    QString servidorAplicacion;
    QString codigoUsuario;
    QString datoLogin3;
    QString empresaTipoUsuario;
    QString filtroRegistros;
    QString versionFecha;
};

struct HostOptions {
    QString modulePath;
    SessionTexts texts;
    QString screenshotPath;
    bool quitAfterScreenshot = false;
};

// The section of host.ini that holds the session texts, one key per text named as the module's
// session field it fills (TipoConexion, DatoLogin1, ...; VersionCliente holds "version;date").
inline constexpr char16_t SessionSection[] = u"Sesion";

// Declares the host's options (--module, the eight texts, --screenshot, --quit-after-screenshot,
// --help) on a parser.
void describeOptions(QCommandLineParser &parser);

// The options of a parsed command line; a text missing there comes from host.ini, and stays empty
// when that file does not give it either. Without --module the module is `defaultModulePath`.
HostOptions readOptions(const QCommandLineParser &parser, const ProfileFile &hostIni, const QString &defaultModulePath);

// Where the host reads its session texts: host.ini in the suite's working folder.
QString hostIniPath();

// The module beside the host's own binary: ../lib/libZVaZeduv.so in the build tree, else
// ../<libdir>/quenza/libZVaZeduv.so of an installation.
QString defaultModulePath();

} // namespace quenza::host
