/*
 * Passes a stream of bytes from the calling thread to two workers through a ring of reusable
 * blocks, one worker writing the file and the other feeding the digest. escribir() copies into the
 * block being filled and entregar() publishes it by raising m_entregados; each worker follows with
 * its own counter, so the slower one decides when a slot is free again. m_mutex guards the
 * counters, m_error and m_fin, but not the block contents, which stay unchanged until both
 * counters have passed them. terminar() has to follow the last escribir(), as a partly filled
 * block is not handed over before it.
 */
#include "transfer/EscrituraParalela.h"

#include "platform/ContentHash.h"
#include "transfer/DescargaParcial.h"

#include <QIODevice>

#include <algorithm>
#include <utility>

namespace quenza::transfer {

namespace {
// A block goes to the file in pieces of this size. Larger writes make the kernel take large
// folios for the file cache, out of high-order free memory, which a virtual machine that hands
// idle memory back to its host must fault in again first: 512 MB in 1 MB writes took 0.35 to
// 1.3 s where 64 KB writes took 0.13 to 0.17 s.
constexpr qsizetype piezaEscritura = 64 * 1024;
} // namespace

EscrituraParalela::EscrituraParalela(DescargaParcial &parcial, ContentHash &resumen)
    : m_parcial(parcial)
    , m_resumen(resumen) {}

EscrituraParalela::~EscrituraParalela() {
    {
        // Set under the mutex, so that a worker that has just found nothing to do cannot miss the
        // notification before it falls asleep.
        const std::lock_guard bloqueo(m_mutex);
        m_fin = true;
    }
    m_cambio.notify_all();
    if (m_escritor.joinable())
        m_escritor.join();
    if (m_resumidor.joinable())
        m_resumidor.join();
}

QString EscrituraParalela::error() const {
    const std::lock_guard bloqueo(m_mutex);
    return m_error;
}

bool EscrituraParalela::escribir(const char *datos, qint64 cantidad) {
    while (cantidad > 0) {
        if (!m_llenando && !(m_llenando = bloqueLibre()))
            return false;
        // 1,500,000 bytes arriving at an empty block fill it with 1,048,576, which are handed
        // over, and leave 451,424 in the next.
        const qsizetype cabe = std::min<qint64>(cantidad, tamanoBloque - m_llenando->tamano);
        std::copy_n(datos, cabe, m_llenando->datos.get() + m_llenando->tamano);
        m_llenando->tamano += cabe;
        datos += cabe;
        cantidad -= cabe;
        if (m_llenando->tamano == tamanoBloque)
            entregar();
    }
    return error().isEmpty();
}

EscrituraParalela::Bloque *EscrituraParalela::bloqueLibre() {
    std::unique_lock bloqueo(m_mutex);
    // With 10 blocks handed over, 9 written and 2 hashed, 10 - 2 = 8 makes the caller wait: block
    // 10 would reuse slot 2, which the hashing thread still reads.
    m_cambio.wait(bloqueo, [this] {
        return m_entregados - std::min(m_escritos, m_resumidos) < bloquesEnAnillo || !m_error.isEmpty();
    });
    if (!m_error.isEmpty())
        return nullptr;
    Bloque &bloque = m_anillo[m_entregados % bloquesEnAnillo];
    if (!bloque.datos)
        bloque.datos = std::make_unique_for_overwrite<char[]>(std::size_t(tamanoBloque));
    bloque.tamano = 0;
    return &bloque;
}

void EscrituraParalela::entregar() {
    {
        const std::lock_guard bloqueo(m_mutex);
        if (!m_escritor.joinable()) {
            m_escritor = std::thread([this] { trabajar(Tarea::Escribir); });
            m_resumidor = std::thread([this] { trabajar(Tarea::Resumir); });
        }
        ++m_entregados;
    }
    m_llenando = nullptr;
    m_cambio.notify_all();
}

void EscrituraParalela::procesar(Tarea tarea, const Bloque &bloque) {
    if (tarea == Tarea::Resumir) {
        m_resumen.add(bloque.datos.get(), std::size_t(bloque.tamano));
        return;
    }
    for (qsizetype desde = 0; desde < bloque.tamano; desde += piezaEscritura) {
        const qsizetype pieza = std::min(piezaEscritura, bloque.tamano - desde);
        if (m_parcial.archivo().write(bloque.datos.get() + desde, pieza) != pieza) {
            const std::lock_guard bloqueo(m_mutex);
            m_error = m_parcial.archivo().errorString();
            return;
        }
    }
}

void EscrituraParalela::trabajar(Tarea tarea) {
    std::uint64_t &hechos = tarea == Tarea::Escribir ? m_escritos : m_resumidos; // this thread's alone
    std::unique_lock bloqueo(m_mutex);
    for (;;) {
        m_cambio.wait(bloqueo, [&] { return hechos < m_entregados || m_fin; });
        if (m_fin)
            return;
        const Bloque &bloque = m_anillo[hechos % bloquesEnAnillo];
        const bool fallado = !m_error.isEmpty();
        // Released during the work so that the other threads can go on; procesar() also locks this
        // non-recursive mutex itself to record an error.
        bloqueo.unlock();
        if (!fallado)
            procesar(tarea, bloque);
        bloqueo.lock();
        // Counted even when the block was skipped after a failure, so each worker keeps moving
        // through the ring instead of taking the same block again.
        ++hechos;
        m_cambio.notify_all();
    }
}

bool EscrituraParalela::terminar() {
    Bloque *ultimo = std::exchange(m_llenando, nullptr);
    if (!m_escritor.joinable()) {
        // Nothing was handed over: no other thread touches the file or the digest.
        if (ultimo && ultimo->tamano > 0) {
            procesar(Tarea::Escribir, *ultimo);
            if (error().isEmpty())
                procesar(Tarea::Resumir, *ultimo);
        }
        return error().isEmpty();
    }
    if (ultimo && ultimo->tamano > 0) {
        m_llenando = ultimo;
        entregar();
    }
    std::unique_lock bloqueo(m_mutex);
    m_cambio.wait(bloqueo,
                  [this] { return (m_escritos == m_entregados && m_resumidos == m_entregados) || !m_error.isEmpty(); });
    return m_error.isEmpty();
}

} // namespace quenza::transfer
