#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace quenza {
class ContentHash;
}

namespace quenza::transfer {

class DescargaParcial;

// Writes what a download receives into its partial file and its digest on a thread of its own,
// in blocks of a megabyte, so that receiving and decoding the next bytes overlaps writing and
// hashing the last ones. What fits in one block (a small file) is written by terminar() in the
// caller's thread, without a second thread. At most a few blocks wait at any time.
class EscrituraParalela final {
public:
    EscrituraParalela(DescargaParcial &parcial, ContentHash &resumen);
    // Waits for the thread; blocks not yet written are dropped (the download is abandoned).
    ~EscrituraParalela();
    EscrituraParalela(const EscrituraParalela &) = delete;
    EscrituraParalela &operator=(const EscrituraParalela &) = delete;

    // Takes the bytes; waits while the blocks before them are written. Returns false once a write
    // has failed (error() says why): nothing more is taken.
    bool escribir(const char *datos, qint64 cantidad);
    // Writes everything taken and returns when it is in the file; false when a write failed.
    bool terminar();
    QString error() const;

private:
    static constexpr qsizetype tamanoBloque = 1 << 20;
    static constexpr std::size_t bloquesEnEspera = 3;

    void entregar(); // hands the current block to the thread
    void escribirBloque(const QByteArray &bloque);
    void trabajar();

    DescargaParcial &m_parcial;
    ContentHash &m_resumen;
    QByteArray m_actual; // filling, in the caller's thread
    qint64 m_sinAdelantar = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_cambio;
    std::deque<QByteArray> m_pendientes;
    std::vector<QByteArray> m_libres; // written blocks, filled again
    bool m_escribiendo = false;
    bool m_fin = false;
    QString m_error;
    std::thread m_hilo;
};

} // namespace quenza::transfer
