#pragma once

#include "platform/LogSink.h"

#include "platform/Job.h"
#include "platform/LogSink.h"
#include "transfer/Clasificacion.h"
#include "transfer/ControlesRetorno.h"
#include "transfer/MascaraResultados.h"

#include <QObject>

#include <functional>
#include <memory>

class TFrmVaZeduv;

namespace quenza {
class JobJournal;
}

namespace quenza::transfer {

class PanelTrabajo;

// The handlers of the transfer tab's listing, copy and mirror controls and of the tabs
// "Regionales", "Clasificación Archivos", "Retornar Resultados" and "Copias de Seguridad": each
// reads the window's controls, runs its widget-free operation as a job shown in the strip beside
// ProgressBar1 and copies what the operation changed back into the controls. Created by the main
// window, which owns it; it connects itself to the window's controls.
class OperacionesPestanas final : public QObject {
    Q_OBJECT

public:
    explicit OperacionesPestanas(TFrmVaZeduv &ventana);
    ~OperacionesPestanas() override;

    void lStArchivosFTPDblClick(int fila);
    void LstArchivosFTP2DblClick(int fila);
    void BtnCopiarClick();
    void BtnSelRuta1Click();
    void TxtRutaEspejoExit();
    void lStDirEspejoChange();

    void BtnCopiarRegionalClick();
    void LstDirRegChange();

    void BtnClasificarClick();
    void BtnVistaPreviaClasificarClick();
    void BtnFecRan1Click();
    void BtnFecRan2Click();
    void ChkClaEncrClick();

    void BtnRetornaClick();
    void BtnVistaPreviaRetornoClick();
    void ChkResultadosClick();
    void chkNomAdicionalClick();

    void BtnBackUpClick();

    // "Diario de transferencias": today's journal in a window.
    void DiarioTransferencias1Click();

    // The clock of the jobs from now on (tests step it by hand).
    void usarReloj(Job::Clock reloj) { m_reloj = std::move(reloj); }

    // Whether the window may close now; while a job runs it asks, and on yes cancels the job and
    // closes the window once the job has stopped.
    bool puedeCerrar();

Q_SIGNALS:
    // After a job's closing line and before "Proceso Terminado".
    void trabajoTerminado(const QString &operacion, quenza::JobOutcome desenlace);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Fin { SinMensaje, ProcesoTerminado };

    void conectar();
    // The classification controls as a record for the run.
    ControlesClasificacion controlesClasificacion() const;
    ControlesRetorno controlesRetorno() const;
    // Runs `trabajo` as the job `operacion` with the form busy and the strip following it; then
    // `devolver` (controls back from the operation's record), every folder list read again, the
    // closing line into `bitacora`, and the end: the error raised again for the error display, or
    // "Proceso Terminado" when `fin` asks for it and the job was done.
    void ejecutar(const QString &operacion, LogSink &bitacora, const std::function<void(JobReport &)> &trabajo,
                  const std::function<void()> &devolver, Fin fin);
    void refrescarListas();

    TFrmVaZeduv &m_ventana;
    std::unique_ptr<LogSink> m_memoClasificacion;
    std::unique_ptr<LogSink> m_memoRetorno;
    std::unique_ptr<LogSink> m_registro;
    std::unique_ptr<LogSink> m_registroGeneral;
    std::unique_ptr<JobJournal> m_diario;
    Job::Clock m_reloj = Job::steadyClock();
    PanelTrabajo *m_panel = nullptr;
    Job *m_trabajo = nullptr;
    bool m_cerrarAlTerminar = false;
    MascaraResultados m_mascaraResultados;
};

} // namespace quenza::transfer
