#pragma once

#include "platform/Job.h"
#include "platform/LogSink.h"
#include "transfer/VistaPrevia.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenza {
class CopySource;
}

namespace quenza::transfer {

class ClienteFTP;
struct ControlesRetorno;

// What one delivery run did with the files it reached: each counts as processed and as exactly one
// of successful, skipped or failed.
struct ContadoresSubida {
    int procesados = 0;
    int exitosos = 0;
    int omitidos = 0;
    int conErrores = 0;

    friend bool operator==(const ContadoresSubida &, const ContadoresSubida &) = default;
};

// The result files of a results folder as its file list LstFilRC shows them: the files matching
// the mask (patterns separated by ";", any letter case), hidden files left out, in name order
// regardless of letter case.
QStringList archivosResultado(const QString &directorio, const QString &mascara);

// Delivers the result files of the current results folder (the directory of LstDirRC, files by the
// mask of LstFilRC): to the "Resultados" folder of their FTP directory through the window's direct
// FTP client, and into the regional tree whose root is the directory of LstDirR2. Every step goes to
// the activity log (`registro`, one message per call); each run ends with a summary line.
class SubidaResultados final {
public:
    // Each file delivered, skipped or failed is reported into `trabajo`.
    SubidaResultados(const ControlesRetorno &controles, LogSink &registro, JobReport &trabajo, ClienteFTP &ftp);

    // Uploads each file into "/<code>/Resultados" under its own name, replacing a remote file of that
    // name. The first file of neither name shape, or shorter than 11 characters, ends the list;
    // empty files and files whose code says so are skipped; a failed upload is logged and the run
    // goes on. `pStNomDir` names the folder in the summary. Raises the FTP client's error, before
    // logging anything, when the first change to "/" fails (a client that is not open).
    ContadoresSubida subirFTP(const QString &pStNomDir);

    // Copies each file into R/MEDIC (names holding "MEDIC"), R/PED (names holding "PED" or "PLEDU"),
    // or else into R/<region>/<code> for the four regions in order, creating the folders. An empty
    // file or a name of neither shape ends the list. An existing destination is kept unless
    // "Sobreescribir archivos existentes?" is ticked; it is then replaced only once the new copy is
    // complete, so a failed copy leaves it as it was.
    ContadoresSubida subirRegional(const QString &pStNomDir);

    // What subirFTP and subirRegional would do with each file, by the same rules, touching neither
    // the server nor a file: "aceptado", "ya existe", "reemplaza", "vacío", "sin código", or "detiene
    // la lista" for the file that would end it.
    void preverFTP(QList<EntradaVistaPrevia> &lista) const;
    void preverRegional(QList<EntradaVistaPrevia> &lista) const;

private:
    enum class Desenlace { Exitoso, Omitido, ConError, Detener };

    // Takes the file list once and hands each file to `porArchivo`, counting, until the list ends or
    // a file stops the run.
    void recorrer(Desenlace (SubidaResultados::*porArchivo)(const QString &), ContadoresSubida &contadores);
    Desenlace subirArchivoFTP(const QString &nombre);
    Desenlace subirArchivoRegional(const QString &nombre);
    // The folders below the regional root a file goes to, in order (R/MEDIC, R/PED, or the four
    // R/<region>/<code>); none when its code names no folder.
    QList<QStringList> carpetasDestino(const QString &nombre) const;
    // Copies the file into the folder R/`carpeta`..., created when missing; nothing when the folder
    // cannot be made (the failure line is logged), otherwise whether the copy rule delivered it.
    std::optional<bool> entregarEnCarpeta(const QString &nombre, const QStringList &carpeta, CopySource &fuente);
    // The regional copy rule for one destination, which `existe` or not.
    bool copiarARegional(CopySource &fuente, qint64 bytes, const QString &destino, bool existe);
    QString rutaLocal(const QString &nombre) const; // the file in the results folder
    // Size of a file of the results folder; -1 when it is not there. Looked up once per run.
    qint64 tamano(const QString &nombre) const;
    // Whether the file ends the upload's list (a name of neither shape, or too short) or the
    // regional delivery's (an empty file, or a name of neither shape).
    static bool detieneFTP(const QString &nombre);
    bool detieneRegional(const QString &nombre) const;
    void registrar(const QString &mensaje);

    const ControlesRetorno &m_controles;
    JobReport &m_trabajo;
    LogSink &m_registro;
    ClienteFTP &m_ftp;
    mutable QHash<QString, qint64> m_tamanos; // the sizes looked up in this run
    QHash<QString, QString> m_carpetas;       // the regional folders made in this run, by their components
};

} // namespace quenza::transfer
