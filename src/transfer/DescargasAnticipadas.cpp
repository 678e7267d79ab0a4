/*
 * Worker threads download a directory's small files in listing order while the consumer collects
 * them by name through tomar. Each worker claims the next position under m_mutex, downloads
 * without the lock and then marks the entry ready, waking whoever waits on m_cambio. A window
 * counted from the furthest file taken keeps the workers from running too far ahead. Files that
 * could not be prepared come back as nothing, which leaves them to the caller.
 */
#include "transfer/DescargasAnticipadas.h"

#include "data/FTPClientLibrary.h"
#include "platform/ContentHash.h"
#include "platform/Errors.h"

#include <QIODevice>

#include <algorithm>

namespace quenza::transfer {

namespace {

// A file fetched ahead as it arrives: into its partial file and its digest. Stopping fails the
// next write, which ends the download at once.
class DestinoAnticipado final : public QIODevice {
public:
    DestinoAnticipado(QIODevice &archivo, ContentHash &resumen, const std::atomic<bool> &parar)
        : m_archivo(archivo)
        , m_resumen(resumen)
        , m_parar(parar) {
        // QIODevice refuses writes until it is open, so the device opens itself.
        open(QIODevice::WriteOnly);
    }
    qint64 recibidos() const { return m_recibidos; }
    bool fallo() const { return m_fallo; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *datos, qint64 cantidad) override {
        // Read without the mutex in the middle of a download, which is why the flag is atomic.
        if (m_parar)
            return -1;
        if (m_archivo.write(datos, cantidad) != cantidad) {
            // Tells a local write error apart from a failure of the service: obtener discards the
            // partial file for the first, but hands the second on with its reason.
            m_fallo = true;
            return -1;
        }
        // Reached only after the whole block was accepted, so digest and byte count cover the same
        // bytes.
        m_resumen.add(datos, std::size_t(cantidad));
        m_recibidos += cantidad;
        return cantidad;
    }

private:
    QIODevice &m_archivo;
    ContentHash &m_resumen;
    const std::atomic<bool> &m_parar;
    qint64 m_recibidos = 0;
    bool m_fallo = false;
};

} // namespace

DescargasAnticipadas::DescargasAnticipadas(const DatosServicioFTP &datos, const QString &path,
                                           const QString &directorioLocal, const QList<EntradaDirectorio> &listado,
                                           bool (*esNombreSeguro)(const QString &))
    : m_datos(datos)
    , m_path(path)
    , m_directorioLocal(directorioLocal) {
    for (const EntradaDirectorio &entrada : listado) {
        // A repeated name keeps its first position, so two workers never write to the same partial
        // file.
        if (entrada.esArchivo() && entrada.Size >= 0 && entrada.Size <= tamanoMaximo && esNombreSeguro(entrada.Name) &&
            !m_posicion.contains(entrada.Name)) {
            m_posicion.insert(entrada.Name, m_pendientes.size());
            m_pendientes.emplace_back().entrada = entrada;
        }
    }
    // A directory of one small file gains nothing from clients of its own.
    if (m_pendientes.size() < 2) {
        m_pendientes.clear();
        m_posicion.clear();
        return;
    }
    // Three files get three threads, ten get four. The threads start only after m_pendientes is
    // filled, because they hold references into it that a growing vector would invalidate.
    const int hilos = std::min<int>(clientes, int(m_pendientes.size()));
    for (int i = 0; i < hilos; ++i)
        m_hilos.emplace_back([this] { trabajar(); });
}

DescargasAnticipadas::~DescargasAnticipadas() {
    {
        // The lock keeps a worker from checking the flag just before it is set and then sleeping
        // through the notification.
        const std::lock_guard bloqueo(m_mutex);
        m_parar = true;
    }
    m_cambio.notify_all();
    for (std::thread &hilo : m_hilos)
        hilo.join();
    // Needs no lock, as the workers have been joined. Results already taken have a null parcial,
    // since it was moved out.
    for (Pendiente &pendiente : m_pendientes) {
        if (pendiente.resultado.parcial)
            pendiente.resultado.parcial->descartar();
    }
}

std::optional<DescargasAnticipadas::Resultado> DescargasAnticipadas::tomar(const QString &nombre) {
    // m_posicion is not changed after the constructor, so it is read without the lock.
    const auto posicion = m_posicion.constFind(nombre);
    if (posicion == m_posicion.cend())
        return std::nullopt;
    std::unique_lock bloqueo(m_mutex);
    Pendiente &pendiente = m_pendientes[*posicion];
    // Asking for position 40 sets this to 41, which lets the workers advance through the skipped
    // files up to it, so the wait below can end. The maximum keeps the window from moving back
    // when an earlier file is asked for.
    m_tomados = std::max(m_tomados, *posicion + 1);
    m_cambio.notify_all(); // the window moves on
    m_cambio.wait(bloqueo, [&] { return pendiente.listo; });
    if (!pendiente.anticipado)
        return std::nullopt;
    // The result can be moved out only once; asking for the same name again returns nothing.
    pendiente.anticipado = false;
    return std::move(pendiente.resultado);
}

void DescargasAnticipadas::trabajar() {
    TFTPClientCustomObject cliente;
    configurarCliente(cliente, m_datos);
    cliente.Directory = m_path;
    // The session's listing, against which the service resolves the bare names below.
    const bool listado = cliente.GetDirectoryRemoteFtpHost().CODIGO_SALIDA.get() == 0;
    std::unique_lock bloqueo(m_mutex);
    for (;;) {
        // With nothing taken, positions 0 to 15 may start. Once position 4 is taken, m_tomados is
        // 5 and positions up to 20 may start.
        m_cambio.wait(bloqueo, [this] { return m_parar || m_siguiente >= m_pendientes.size() ||
                                                m_siguiente < m_tomados + std::size_t(ventana); });
        if (m_parar || m_siguiente >= m_pendientes.size())
            return;
        Pendiente &pendiente = m_pendientes[m_siguiente++];
        bloqueo.unlock();
        // Without a listing the worker still claims entries and marks them ready, otherwise tomar
        // would wait for them forever.
        if (listado)
            obtener(cliente, pendiente);
        bloqueo.lock();
        // Set under the lock after obtener has filled the entry, so a caller that sees it also
        // sees the finished result.
        pendiente.listo = true;
        m_cambio.notify_all();
    }
}

void DescargasAnticipadas::obtener(TFTPClientCustomObject &cliente, Pendiente &pendiente) {
    const EntradaDirectorio &entrada = pendiente.entrada;
    const QString rutaRemota =
        m_path.endsWith(u'/') ? QString(m_path + entrada.Name) : QString(m_path + u'/' + entrada.Name);
    auto parcial = std::make_unique<DescargaParcial>(m_directorioLocal + u'/' + entrada.Name,
                                                     DescargaParcial::Origen{rutaRemota, entrada.Size, entrada.Modified});
    try {
        if (parcial->abrir() != 0)
            return; // bytes from before: the download resumes them itself
    } catch (const Error &) {
        return; // the download meets the same fault and reports it
    }
    ContentHash resumen;
    DestinoAnticipado destino(parcial->archivo(), resumen, m_parar);
    cliente.Directory = entrada.Name;
    const bool descargado = cliente.DownloadFileFromFtpHost(destino);
    // Checked before the outcome, because stopping also makes the download fail and that is no
    // fault of the service to report.
    if (m_parar || destino.fallo()) {
        parcial->descartar();
        return;
    }
    if (descargado) {
        try {
            // Writes may still sit in the file's buffer, so a full disk can first show here. The
            // file is then left to the caller.
            parcial->vaciar();
        } catch (const Error &) {
            parcial->descartar();
            return;
        }
    }
    Resultado &resultado = pendiente.resultado;
    resultado.recibidos = destino.recibidos();
    resultado.descargado = descargado;
    // Copied now, as the same client goes on to the next file.
    resultado.motivo = descargado ? QString() : cliente.SALIDA().DESCRIPCION_SALIDA.get();
    resultado.sha256 = resumen.result();
    resultado.parcial = std::move(parcial);
    // Set last, so each early return above leaves it false and tomar returns nothing for the file.
    pendiente.anticipado = true;
}

} // namespace quenza::transfer
