#pragma once

#include <QString>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace quenza {
class ContentHash;
}

namespace quenza::transfer {

class DescargaParcial;

// Writes what a download receives into its partial file and its digest, so that receiving and
// decoding the next bytes overlaps writing the last ones: the bytes go in blocks of a megabyte
// into a ring that a writing thread and a hashing thread each take in order, and a block is filled
// again once both are done with it. What fits in one block (a small file) is written and hashed by
// terminar() in the caller's thread, without other threads.
class EscrituraParalela final {
public:
    EscrituraParalela(DescargaParcial &parcial, ContentHash &resumen);
    // Waits for the threads; blocks not yet written are dropped (the download is abandoned).
    ~EscrituraParalela();
    EscrituraParalela(const EscrituraParalela &) = delete;
    EscrituraParalela &operator=(const EscrituraParalela &) = delete;

    // Takes the bytes; waits while the ring is full. Returns false once a write has failed
    // (error() says why): nothing more is taken.
    bool escribir(const char *datos, qint64 cantidad);
    // Writes and hashes everything taken and returns when it is in the file; false when a write
    // failed.
    bool terminar();
    QString error() const;

private:
    static constexpr qsizetype tamanoBloque = 1 << 20;
    static constexpr std::size_t bloquesEnAnillo = 8;

    struct Bloque {
        std::unique_ptr<char[]> datos;
        qsizetype tamano = 0;
    };
    enum class Tarea { Escribir, Resumir };

    // The block the caller fills next, once both threads are past its last use.
    Bloque *bloqueLibre();
    void entregar(); // hands the filling block to the threads
    void trabajar(Tarea tarea);
    void procesar(Tarea tarea, const Bloque &bloque);

    DescargaParcial &m_parcial;
    ContentHash &m_resumen;
    std::array<Bloque, bloquesEnAnillo> m_anillo;
    Bloque *m_llenando = nullptr; // in the caller's thread

    mutable std::mutex m_mutex;
    std::condition_variable m_cambio;
    // Blocks handed over, and of them those each thread is done with; block n is m_anillo[n % size].
    std::uint64_t m_entregados = 0;
    std::uint64_t m_escritos = 0;
    std::uint64_t m_resumidos = 0;
    bool m_fin = false;
    QString m_error;
    std::thread m_escritor;
    std::thread m_resumidor;
};

} // namespace quenza::transfer
