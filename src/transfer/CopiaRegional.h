#pragma once

#include "platform/Job.h"

#include <QString>

namespace quenza::transfer {

// The transfer of the tab "Regionales": brings the two shared folders and the four region folders
// that the regions deliver into the regional directory over into the regional mirror.
class CopiaRegional final {
public:
    // `regional` is the current directory of LstDirReg, `espejo` that of LstDirRegE, and
    // `moverOrigen` the state of ChkEliFilE ("Eliminar Archivos Origen"): move when set, copy
    // otherwise.
    CopiaRegional(QString regional, QString espejo, bool moverOrigen);

    // Transfers "MEDIC", "PED" and the four regions, in that order, each that exists in the regional
    // directory (regardless of letter case), with the folder transfer routine, as one job
    // reported into `trabajo`. After a move, files the user chose to skip are still in the source:
    // they go to the trash (journalled, not counted among the job's files).
    //
    // The files and bytes of all the folders are counted before the first is transferred, so a
    // cancel or failure reports what was left. A folder moved by one rename is reported as the
    // files below it, so the job counts their files and bytes. A folder whose transfer fails or whose question is
    // cancelled raises an error naming it ("Se presentó un error al copiar el Directorio PED", followed by the reason
    // of a failure); later folders are not transferred. The job's cancel raises JobCancelled.
    void copiar(JobReport &trabajo);

private:
    QString m_regional;
    QString m_espejo;
    bool m_moverOrigen;
};

} // namespace quenza::transfer
