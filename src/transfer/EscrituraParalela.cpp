#include "transfer/EscrituraParalela.h"

#include "platform/ContentHash.h"
#include "transfer/DescargaParcial.h"

#include <QIODevice>

#include <algorithm>

namespace quenza::transfer {

namespace {
// Every few megabytes the file is handed on to the disk, so that the flush before it takes its
// name finds little left to write.
constexpr qint64 adelantoEscritura = 8 << 20;
} // namespace

EscrituraParalela::EscrituraParalela(DescargaParcial &parcial, ContentHash &resumen)
    : m_parcial(parcial)
    , m_resumen(resumen) {
    m_actual.reserve(tamanoBloque);
}

EscrituraParalela::~EscrituraParalela() {
    {
        const std::lock_guard bloqueo(m_mutex);
        m_pendientes.clear();
        m_fin = true;
    }
    m_cambio.notify_all();
    if (m_hilo.joinable())
        m_hilo.join();
}

QString EscrituraParalela::error() const {
    const std::lock_guard bloqueo(m_mutex);
    return m_error;
}

bool EscrituraParalela::escribir(const char *datos, qint64 cantidad) {
    while (cantidad > 0) {
        const qsizetype cabe = std::min<qint64>(cantidad, tamanoBloque - m_actual.size());
        m_actual.append(datos, cabe);
        datos += cabe;
        cantidad -= cabe;
        if (m_actual.size() == tamanoBloque) {
            entregar();
            if (!error().isEmpty())
                return false;
        }
    }
    const std::lock_guard bloqueo(m_mutex);
    return m_error.isEmpty();
}

void EscrituraParalela::entregar() {
    std::unique_lock bloqueo(m_mutex);
    if (!m_hilo.joinable())
        m_hilo = std::thread([this] { trabajar(); });
    m_cambio.wait(bloqueo, [this] { return m_pendientes.size() < bloquesEnEspera || !m_error.isEmpty(); });
    if (!m_error.isEmpty()) {
        m_actual.clear();
        return;
    }
    m_pendientes.push_back(std::move(m_actual));
    m_actual = QByteArray();
    if (!m_libres.empty()) {
        m_actual = std::move(m_libres.back());
        m_libres.pop_back();
        m_actual.clear(); // keeps its capacity
    } else {
        m_actual.reserve(tamanoBloque);
    }
    bloqueo.unlock();
    m_cambio.notify_all();
}

void EscrituraParalela::escribirBloque(const QByteArray &bloque) {
    if (m_parcial.archivo().write(bloque) != bloque.size()) {
        const std::lock_guard bloqueo(m_mutex);
        m_error = m_parcial.archivo().errorString();
        return;
    }
    m_resumen.add(bloque.constData(), std::size_t(bloque.size()));
    m_sinAdelantar += bloque.size();
    if (m_sinAdelantar >= adelantoEscritura) {
        m_parcial.adelantarEscritura();
        m_sinAdelantar = 0;
    }
}

void EscrituraParalela::trabajar() {
    std::unique_lock bloqueo(m_mutex);
    for (;;) {
        m_cambio.wait(bloqueo, [this] { return !m_pendientes.empty() || m_fin; });
        if (m_pendientes.empty())
            return;
        QByteArray bloque = std::move(m_pendientes.front());
        m_pendientes.pop_front();
        m_escribiendo = true;
        bloqueo.unlock();
        if (error().isEmpty())
            escribirBloque(bloque);
        bloqueo.lock();
        m_escribiendo = false;
        m_libres.push_back(std::move(bloque));
        m_cambio.notify_all();
    }
}

bool EscrituraParalela::terminar() {
    if (m_hilo.joinable()) {
        std::unique_lock bloqueo(m_mutex);
        m_cambio.wait(bloqueo, [this] { return (m_pendientes.empty() && !m_escribiendo) || !m_error.isEmpty(); });
    }
    // Nothing else writes now.
    if (error().isEmpty() && !m_actual.isEmpty())
        escribirBloque(m_actual);
    m_actual.clear();
    return error().isEmpty();
}

} // namespace quenza::transfer
