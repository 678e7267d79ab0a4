#pragma once

#include "platform/Job.h"
#include "platform/LogSink.h"
#include "transfer/DescargasAnticipadas.h"
#include "transfer/ListadoServicio.h"
#include "transfer/ServicioFTP.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quenza::transfer {

// Whether a remote name can be written below the mirror as it stands: not empty, not "." or "..",
// without "/" or "\".
bool esComponenteSeguro(const QString &nombre);

// "Copiar" of the transfer tab: downloads every file of each FTP directory of ListaDirectoriosFTP
// through the file-transfer web service into the matching directory under the local mirror,
// replacing files of the same name. Every step goes to `registro`, one message per line, with a
// line per downloaded file giving its size; every file goes through the job `trabajo` (its bytes
// as they arrive, its SHA-256, and the cancel, which abandons the file being downloaded and its
// partial file).
//
// A file arrives under a hidden partial name in its folder (DescargaParcial) and replaces the
// target only once complete and of the size the server lists, so a broken transfer never leaves a
// truncated file; a download cut off resumes on the next Copiar from the bytes already received
// while the remote file is unchanged. The small files of a directory are fetched ahead, several at
// a time (DescargasAnticipadas), and still reported, checked and renamed one by one in the order of
// the listing. Remote names that could reach outside the mirror (holding
// "/" or "\", or "." and "..") are refused with a log line.
class DescargaEspejo final {
public:
    DescargaEspejo(const DatosServicioFTP &datos, LogSink &registro, JobReport &trabajo);

    // BtnCopiarClick over `listaDirectoriosFTP` into the mirror `rutaEspejo`, taken as typed: the
    // local directory of a remote path P is `rutaEspejo` followed by P. Every directory is listed
    // first ("Listando" in the job), so the job's totals are whole before the first download.
    // Raises quenza::Error "Directorio Espejo FTP no existe o no es valido." when the mirror path
    // names no directory.
    void copiar(const QStringList &listaDirectoriosFTP, const QString &rutaEspejo);

    // Fetches every file of the remote directory `path` into `directorioLocal`; failures become
    // log lines.
    void DescargarDirectorio(const QString &directorioLocal, const QString &path);

private:
    // One directory of the list: its listing, once taken, and the log lines of taking it, written
    // when the directory's turn comes.
    struct DirectorioPorCopiar {
        QString path;
        bool listado = false;   // the listing was asked for
        bool servicio = false;  // the service answered its check
        bool terminado = false; // the listing request came back without an error
        QStringList registro{};
        QList<EntradaDirectorio> entradas{};
    };
    // How many listed entries the first pass keeps at most.
    static constexpr qsizetype entradasListadasPorAdelantado = 200000;

    // Lists the directory through a new client, adding its files to the job's totals; the client
    // that listed it, or none when the listing failed.
    std::unique_ptr<TFTPClientCustomObject> listar(DirectorioPorCopiar &directorio);
    // Fetches the listed files of the directory into `directorioLocal`, through the client that
    // has just listed it, or else through a new one that lists it again; failures become log
    // lines, and the files not reached failures of the job.
    void descargarListado(const DirectorioPorCopiar &directorio, const QString &directorioLocal,
                          TFTPClientCustomObject *clienteDelListado);
    // Downloads one listed file of the remote directory `path` into the local directory; a failed
    // download or one of another size than listed is logged and leaves an existing copy as it was.
    // Raises when the file cannot be written there.
    void descargarArchivo(TFTPClientCustomObject &cliente, DescargasAnticipadas &anticipadas,
                          const QString &directorioLocal, const QString &path, const EntradaDirectorio &entrada);
    // The end of a file that arrived whole: its partial file replaces the target when of the listed
    // size, else the mismatch is returned, and logged as a failure of the file when `ultimo` (no
    // attempt follows). Raises when the target cannot be written.
    std::optional<QString> colocar(DescargaParcial &parcial, const QString &nombre, const QString &destino,
                                   const QByteArray &sha256, bool ultimo = true);
    // The end of a file fetched ahead: its bytes go into the job, then as a download of its own.
    void concluirAnticipada(DescargasAnticipadas::Resultado &anticipada, const QString &nombre, const QString &destino);

    DatosServicioFTP m_datos;
    JobReport &m_trabajo;
    LogSink &m_registro;
};

} // namespace quenza::transfer
