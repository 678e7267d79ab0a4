#pragma once

#include "platform/Job.h"
#include "platform/LogSink.h"
#include "transfer/VistaPrevia.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace quenza::transfer {

// What a classification run reads from the tab "Clasificación Archivos", and what it writes back
// into the controls. The run updates this record as it goes, also when it ends with an error, so the
// window copies it back into its controls afterwards in every case.
struct ControlesClasificacion {
    QString fecha1;                    // TxtFecha1; written back in the short date format
    QString fecha2;                    // TxtFecha2; likewise
    bool clasificarFtp = false;        // ChkCFTP
    bool clasificarRegionales = false; // ChkCR
    // The current masks of the source file lists LstFilFTPE and LstFilRE. "Clasificar Encriptados"
    // sets both (mascaraClasificacion), "Encripta" on the configuration tab sets the FTP one too.
    QString mascaraFtp = QStringLiteral("*.txt");
    QString mascaraRegional = QStringLiteral("*.txt");
    QString espejoFtp;      // current directory of LstDirFTPE
    QString espejoRegional; // current directory of LstDirRE; the run leaves it where the list ends up
    QString raiz;           // current directory of LstDirCla: the classification root
};

// The mask of both source file lists (LstFilFTPE and LstFilRE) for the state of "Clasificar
// Encriptados": "*.tea" when checked, "*.txt" when not.
QString mascaraClasificacion(bool encriptados);

// Files the payroll interface files of the FTP mirror and of the regional mirror into the
// classification tree R/type/category/name: only those whose name carries a date inside the range,
// only copying, never replacing. Every step is reported as lines of the tab's memo (TxtLogCla),
// passed on through the job `trabajo`, which also receives every file looked at (copied, skipped
// with its reason, or failed); errors inside the per-file rule are shown in a message box of
// quenza::prompts() and reported, and the run goes on with the next file.
class Clasificacion final {
public:
    Clasificacion(ControlesClasificacion &controles, LogSink &memo, JobReport &trabajo);

    // A whole run: clears the memo, classifies what the boxes ask for, appends the closing line and
    // then calls `refrescarDestino`, where the window moves LstDirCla to "/" and then to the
    // configured classification path. An error from either walk ends the run at once (no closing
    // line, no refresh); the window shows it.
    void clasificar(const std::function<void()> &refrescarDestino = {});

    // What a run with `controles` would do with each file it looks at, in the order it would, without
    // creating, copying or showing anything: "aceptado", "fuera del rango", "fecha no válida", "ya
    // existe" or "sin categoría". Raises what the run would raise for the range.
    static QList<EntradaVistaPrevia> vistaPrevia(ControlesClasificacion controles);

    // The FTP walk: the subdirectories of the FTP mirror in descending name order, up to the first
    // whose name occurs in the mirror's path.
    void clasificarFTP();

    // One phase of the regional walk ("MEDIC", "PED" or a region) over the regional mirror root
    // `lStDirOriginal`; it then starts the next phase itself.
    void clasificarRegionales(const QString &lStDirectorio, const QString &lStDirOriginal);

private:
    struct Rango {
        QDate desde;
        QDate hasta;
    };

    void prologoRango();
    Rango leerRango() const;
    // The files of subdirectory `directorio` through the per-file rule; `regional` selects the
    // regional list's mask, the regional walk's wording and its strict date rule.
    void clasificarDirectorio(const QString &directorio, bool regional);
    void clasificarArchivo(const QString &directorio, const QString &nombre, bool regional);
    // Copies the accepted file into its folder; the reason it was not copied otherwise.
    std::optional<QString> archivar(const QString &directorio, const QString &nombre);
    // Where archivar would put the file, and why, without touching anything.
    void preverArchivo(const QString &directorio, const QString &nombre);
    QString siguienteRegion(qsizetype desde, const QString &raizRegional) const;

    ControlesClasificacion &m_controles;
    JobReport &m_trabajo;
    LogSink &m_memo;
    QList<EntradaVistaPrevia> *m_vistaPrevia = nullptr; // set while previewing
    QSet<QString> m_destinosPrevistos;                  // the places the preview has accepted a file for
};

} // namespace quenza::transfer
