/*
 * Keeps the state of two dependent check boxes and the file mask that follows from it; each
 * accepted click replaces the whole mask.
 */
#include "transfer/MascaraResultados.h"

namespace quenza::transfer {

void MascaraResultados::marcarResultados(bool marcado) {
    m_resultados = marcado;
    m_nominaAdicional = false;
    m_mascara = marcado ? QStringLiteral("*.inf") : QStringLiteral("*.nap;*.err;*.log");
}

void MascaraResultados::marcarNominaAdicional(bool marcado) {
    if (!m_resultados)
        return;
    m_nominaAdicional = marcado;
    m_mascara = marcado ? QStringLiteral("*.adi") : QStringLiteral("*.inf");
}

} // namespace quenza::transfer
