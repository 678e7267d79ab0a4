#pragma once

#include "platform/LogSink.h"

#include "transfer/MascaraResultados.h"

#include <QObject>

#include <memory>

class TFrmVaZeduv;

namespace quenza::transfer {

class ProgressSink;

// The handlers of the transfer tab's listing, copy and mirror controls and of the tabs
// "Regionales", "Clasificación Archivos", "Retornar Resultados" and "Copias de Seguridad": each
// reads the window's controls, runs its widget-free operation and copies what the operation
// changed back into the controls. Created by the main window, which owns it; it connects itself to
// the window's controls.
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
    void BtnFecRan1Click();
    void BtnFecRan2Click();
    void ChkClaEncrClick();

    void BtnRetornaClick();
    void ChkResultadosClick();
    void chkNomAdicionalClick();

    void BtnBackUpClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void conectar();

    TFrmVaZeduv &m_ventana;
    std::unique_ptr<LogSink> m_memoClasificacion;
    std::unique_ptr<LogSink> m_memoRetorno;
    std::unique_ptr<LogSink> m_registro;
    std::unique_ptr<ProgressSink> m_progreso;
    MascaraResultados m_mascaraResultados;
};

} // namespace quenza::transfer
