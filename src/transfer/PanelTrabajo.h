#pragma once

#include "platform/Job.h"

#include <QMetaObject>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quenza::transfer {

// The strip beside ProgressBar1 that shows the running job: the file being worked on, files and
// bytes done of the total, speed and time left, and the button that cancels it. It drives the bar
// too, in thousandths of the work, so the bar starts empty and ends full. Owned by its parent
// widget; it follows one job at a time.
class PanelTrabajo final : public QWidget {
    Q_OBJECT

public:
    PanelTrabajo(QProgressBar &barra, QWidget *parent);

    QLabel *LblArchivoActual = nullptr;
    QLabel *LblCantidades = nullptr;
    QLabel *LblVelocidad = nullptr;
    QPushButton *BtnCancelarTrabajo = nullptr;

    // Shows `job` from now on, from an empty bar; its Cancel button cancels it. The current file
    // shows by name, with its path as the label's tip; between files, the job's activity.
    void seguir(Job &job);
    // Back to rest: no job, empty figures, empty bar, Cancel disabled.
    void reiniciar();
    // Back to rest, leaving the job's closing line in sight until the next job.
    void terminar(const QString &lineaFinal);

    // "3 de 10 archivos, 1,2 MB de 4,0 MB" (the parts not known yet left out).
    static QString textoCantidades(const JobProgress &progreso);
    // "2,3 MB/s, quedan 0:00:05"; "detenido" once no byte has come for a while.
    static QString textoVelocidad(const JobProgress &progreso);

private:
    void mostrar(const JobProgress &progreso);

    QProgressBar &m_barra;
    QMetaObject::Connection m_progreso;
    QMetaObject::Connection m_cancelar;
};

} // namespace quenza::transfer
