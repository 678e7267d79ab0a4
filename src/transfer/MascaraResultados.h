#pragma once

#include <QString>

namespace quenza::transfer {

// The two check boxes of the tab "Retornar Resultados" that choose which result files LstFilRC
// lists: "Archivos de Resultados después de Acumulación" (ChkResultados) and "Nómina Adicional"
// (chkNomAdicional), which is enabled only while the first is checked.
//
//   ChkResultados  chkNomAdicional        mask
//   unchecked      unchecked, disabled    "*.nap;*.err;*.log"
//   checked        unchecked              "*.inf"
//   checked        checked                "*.adi"
class MascaraResultados final {
public:
    // ChkResultadosClick. Unchecking also unchecks and disables "Nómina Adicional".
    void marcarResultados(bool marcado);
    // chkNomAdicionalClick; ignored while "Nómina Adicional" is disabled.
    void marcarNominaAdicional(bool marcado);

    bool resultados() const { return m_resultados; }
    bool nominaAdicional() const { return m_nominaAdicional; }
    bool nominaAdicionalHabilitada() const { return m_resultados; }
    // The mask of LstFilRC; "*.err;*.log;*.nap" before either box was clicked.
    const QString &mascara() const { return m_mascara; }

private:
    bool m_resultados = false;
    bool m_nominaAdicional = false;
    QString m_mascara = QStringLiteral("*.err;*.log;*.nap");
};

} // namespace quenza::transfer
