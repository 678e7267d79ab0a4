#pragma once

#include "platform/Job.h"

#include <QDateTime>
#include <QString>

namespace quenza::transfer {

// The name of a backup folder for a moment: "[DDMMYYYY hh-mm-ss]", every part with two digits
// except the four-digit year, the hour from 0 to 23.
QString nombreCarpetaBackUp(const QDateTime &momento);

// The backup of the tab "Copias de Seguridad": copies a whole directory tree into a new folder of
// the destination named for the moment of the click.
class CopiaBackUp final {
public:
    // `origen` is the current directory of LstDirBU1, `destino` that of LstDirBU2.
    CopiaBackUp(QString origen, QString destino);

    // Creates destino/[DDMMYYYY hh-mm-ss] for `momento` and copies the source into it with the folder
    // transfer routine, reporting into `trabajo`, so it arrives as destino/[...]/<last component of
    // origen>. The backup folder fills under a temporary name and takes its name only once the copy
    // is complete, so a killed or failed run never leaves a partial backup that looks whole.
    // Raises "Se presentó un error al crear el Directorio de BackUp" when the folder cannot be made
    // and "Se presentó un error al copiar el Directorio" when the copy fails or its question is
    // cancelled, a failure's message followed by ": " and its reason; the job's cancel raises
    // JobCancelled.
    void copiar(JobReport &trabajo, const QDateTime &momento = QDateTime::currentDateTime());

private:
    QString m_origen;
    QString m_destino;
};

} // namespace quenza::transfer
