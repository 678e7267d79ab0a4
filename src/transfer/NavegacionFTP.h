#pragma once

#include "platform/LogSink.h"
#include "platform/ftp/FtpListing.h"

#include "transfer/ListadoFTP.h"
#include "transfer/ListadoServicio.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenza::transfer {

struct DatosServicioFTP;

// The parent path of a remote path as the parent entry of a listing shows it: the path is cut at
// "/" and at blanks, and every piece but the last is joined back. /NORTE/ENERO gives /NORTE,
// /NORTE gives /, a path of fewer than two pieces gives empty text.
QString rutaPadreFTP(const QString &path);

// The entry one listing line of the direct FTP client names: by its fields in the Unix or DOS
// style, or in the fixed layout with the name from position 50; none for ".", ".." and lines
// that name nothing.
std::optional<ftp::FtpEntry> entradaDeListado(const QString &linea);

// Browsing of the FTP server through the file-transfer web service: "Conectar", the double-click
// navigation and the raw listings of the direct FTP client. It owns the two list models the window
// shows (lStArchivosFTP on the transfer tab, LstArchivosFTP2 on the return tab), the current
// service listing and ListaDirectoriosFTP, the remote directory paths of the last listing that the
// copy operations walk. Every step goes to `registro`, one message per line, with a line for each
// remote name a listing leaves out.
class NavegacionFTP final {
public:
    enum class Vista { Transferencia, Retorno };

    explicit NavegacionFTP(LogSink &registro);

    ListadoFTP &modelo(Vista vista);
    const QStringList &ListaDirectoriosFTP() const { return m_listaDirectoriosFTP; }
    const QList<EntradaDirectorio> &listadoActual() const { return m_listado; }

    // BtnConectarClick: checks the service, fetches the root listing and shows it in both views.
    // The proxy settings are sent, and logged, only when `conProxy` (the proxy box holds text).
    // True when the root listing arrived and is shown: the window then brings its transfer tab to
    // the front.
    bool conectar(const DatosServicioFTP &datos, bool conProxy);

    // Empties lStArchivosFTP ("Desconectar"); ListaDirectoriosFTP stays.
    void desconectar();

    // Shows the current listing as the root listing in `vista`.
    void MostrarRaiz(Vista vista);
    // Shows the current listing as the listing of `path` in lStArchivosFTP.
    void MostrarSubdirectorio(const QString &path);

    // Fetches and shows the listing of the entry at `filaSeleccionada` of `vista` (-1: nothing
    // selected), as a double-click on it asks. Failures become log lines.
    void CambiarDirectorio(Vista vista, int filaSeleccionada, const DatosServicioFTP &datos);

    // Shows the listing lines of the direct FTP client for `directorio` in both views: folders
    // first, then files, each name read from its line's fields (Unix or DOS style; the fixed
    // layout with the name at position 50 where the line is in it). A folder's entry holds its
    // path for a double-click. With `actualiza`, ListaDirectoriosFTP becomes the bare folder names.
    void ListarFTP(const QStringList &lista, bool actualiza, const QString &directorio);

private:
    // The listing of datos' directory through a new client: true and the current listing replaced
    // when the service answered with code 0.
    bool pedirListado(const QString &directorio, const DatosServicioFTP &datos, bool conProxy);

    LogSink &m_registro;
    ListadoFTP m_vistaTransferencia;
    ListadoFTP m_vistaRetorno;
    QList<EntradaDirectorio> m_listado;
    QStringList m_listaDirectoriosFTP;
};

} // namespace quenza::transfer
