#pragma once

#include "platform/Job.h"
#include "platform/LogSink.h"
#include "transfer/VistaPrevia.h"

#include <QList>

#include <QString>

namespace quenza::transfer {

class ClienteFTP;
class VentanaRetorno;
struct ControlesRetorno;

// "WPZ_PERSONAL DE DOBLE CONDICIÓN.INF": the result file for staff with a dual condition, which
// every FTP directory and every regional folder receives.
const QString &archivoDobleCondicion();

// Distributes the dual-condition staff file found in the "Resultados" folder of the classification
// root being returned (the directory of LstDirRC): into the "Resultados" folder of every known FTP
// directory, and into the shared folders and region folders of the regional tree.
class CopiaDobleCondicion final {
public:
    // `registro` is the activity log; `memoClasificacion` the classification tab's memo TxtLogCla,
    // which receives the line of a failed regional copy. Each copy is reported into `trabajo`.
    CopiaDobleCondicion(ControlesRetorno &controles, LogSink &registro, LogSink &memoClasificacion, JobReport &trabajo,
                        ClienteFTP &ftp, VentanaRetorno &ventana);

    // Stores the file, under its own name, in <E>/Resultados for each FTP directory E of the last
    // listing, walking from the client's current remote directory, and shows each folder's listing
    // (a failed listing is tried once more). Afterwards shows the starting directory's listing and
    // has the window rebuild its FTP-mirror list. Raises "La Ruta no es válida." when the mirror path
    // box names a missing directory; any FTP failure raises and ends the distribution.
    void copiarPDCFTP();

    // Copies the file, never replacing, into R/MEDIC, R/PED and then R/<region> for each region
    // folder that exists, starting at phase `lStDirectorio` ("MEDIC", "PED" or a region) with the
    // regional root R = `lStDirOriginal`. One attempt per phase; a failed copy (file present, folder
    // missing) adds "El Archivo no se puede copiar." to the classification memo and the next phase
    // goes on. No folder is created. The regional list ends back on R.
    void copiarPDCRegionales(const QString &lStDirectorio, const QString &lStDirOriginal);

    // Where both would put the file, without touching the server or a file: each FTP directory's
    // "Resultados" folder, and each regional phase's folder ("aceptado", "ya existe", or "no existe
    // la carpeta" where the copy would fail).
    void prever(QList<EntradaVistaPrevia> &lista) const;

private:
    QString archivoOrigen() const;
    void listarYMostrar();
    // The phase after `fase`, or empty text after the last one.
    QString siguienteFase(const QString &fase, const QString &raiz) const;

    ControlesRetorno &m_controles;
    LogSink &m_registro;
    LogSink &m_memoClasificacion;
    JobReport &m_trabajo;
    ClienteFTP &m_ftp;
    VentanaRetorno &m_ventana;
};

} // namespace quenza::transfer
