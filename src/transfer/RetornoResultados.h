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

// What the directory of LstDirRC holds, as the return of results decides it from its entries.
enum class TipoDirectorio {
    Clasificacion,              // a classification root: type folders or "RESULTADOS"
    SubdirectorioClasificacion, // the category level of one type folder
    Resultados,                 // a folder of result files
    Ninguno,                    // none of these (or missing); returned like a classification root
};

// The kind of `directorio`, from the names of its entries (trimmed, letters a-z upper-cased,
// searched for the folder names or the result extensions). A missing directory shows the message
// box "No existe el directorio:" with its path and is of no kind.
TipoDirectorio tipoDirectorio(const QString &directorio);

// TxtRegRetKeyDown: the Delete key (a Qt::Key) empties the memo TxtRegRet; other keys do nothing.
void teclaEnRegistroRetorno(int tecla, LogSink &memo);

// The button "Retornar" of the tab "Retornar Resultados": sends the result files of a
// classification tree back, to the FTP server and into the regional tree, and distributes the
// dual-condition staff file. Every step goes to the activity log (`registro`, one message per
// call). The results directory may be a classification root (its type folders, their category
// folders and its "RESULTADOS" folder are returned), the category level of one type folder, or a
// folder of result files; folder names are found regardless of letter case.
class RetornoResultados final {
public:
    // `memoClasificacion` is the classification tab's memo TxtLogCla (failed regional copies of the
    // dual-condition file).
    // dual-condition file). Both logs and every file go through the job `trabajo`.
    RetornoResultados(ControlesRetorno &controles, LogSink &registro, LogSink &memoClasificacion, JobReport &trabajo,
                      ClienteFTP &ftp, VentanaRetorno &ventana);

    // BtnRetornaClick. Ends with "Proceso de Retorno finalizado!" (the window then shows "Proceso
    // Terminado"). An error from an upload or the dual-condition copy (such as an FTP client that is
    // not open) ends the run without it and is raised for the window's error display; the results
    // list is set back to the directory of the run in every case.
    void retornar();

    // What retornar would do with each result file and with the dual-condition file, by the same
    // walk and rules, without touching the server or a file (see SubidaResultados::preverFTP). Only
    // a missing results directory is said, as the run says it.
    static QList<EntradaVistaPrevia> vistaPrevia(ControlesRetorno controles);

private:
    void pasoTipo(const QString &raiz, const QString &tipo);
    // `carpetaTipo` is the type folder's path, `tipo` its name for the texts (empty at the category
    // level, where the category folders lie in the results directory itself).
    void pasoCategoria(const QString &carpetaTipo, const QString &tipo, const QString &categoria);
    void retornarResultadosDeClasificacion(const QString &raiz);
    void subir(const QString &pStNomDir);
    void registrar(const QString &mensaje);

    ControlesRetorno &m_controles;
    JobReport &m_trabajo;
    LogSink &m_registro;
    LogSink &m_memoClasificacion;
    ClienteFTP &m_ftp;
    VentanaRetorno &m_ventana;
    QList<EntradaVistaPrevia> *m_vistaPrevia = nullptr; // set while previewing
};

} // namespace quenza::transfer
