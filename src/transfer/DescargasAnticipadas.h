#pragma once

#include "transfer/DescargaParcial.h"
#include "transfer/ListadoServicio.h"
#include "transfer/ServicioFTP.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quenza::transfer {

// The small files of one remote directory, fetched ahead of the mirror download that takes them
// one by one in the order of the listing: a few clients of the service, each with its own
// connection and session (it lists the directory once, so that bare names resolve as for the
// download's own client), download the next files at the same time, each into its partial file. When the download comes to a file, only its size check, its rename and its
// report are left. A file whose partial file holds bytes from before (a resume) is left to the
// download itself, as is any file whose partial file cannot be written.
class DescargasAnticipadas final {
public:
    // What became of one file fetched ahead.
    struct Resultado {
        std::unique_ptr<DescargaParcial> parcial; // open, its bytes written to it
        qint64 recibidos = 0;
        bool descargado = false;
        QString motivo;    // why the service could not send it
        QByteArray sha256; // of the bytes received
    };

    // Files up to this listed size are fetched ahead.
    static constexpr qint64 tamanoMaximo = 1 << 20;

    // Starts fetching the files of `listado` that qualify (files of a known size up to
    // tamanoMaximo with names for which esNombreSeguro holds) into `directorioLocal`.
    DescargasAnticipadas(const DatosServicioFTP &datos, const QString &path, const QString &directorioLocal,
                         const QList<EntradaDirectorio> &listado, bool (*esNombreSeguro)(const QString &));
    // Stops the clients; the partial files of files fetched ahead and never taken are removed.
    ~DescargasAnticipadas();
    DescargasAnticipadas(const DescargasAnticipadas &) = delete;
    DescargasAnticipadas &operator=(const DescargasAnticipadas &) = delete;

    // The file `nombre` once it has been fetched, or nothing when it is not fetched ahead (the
    // caller then downloads it itself).
    std::optional<Resultado> tomar(const QString &nombre);

private:
    static constexpr int clientes = 4;
    static constexpr int ventana = 16; // files fetched ahead of the one taken last, at most

    struct Pendiente {
        EntradaDirectorio entrada;
        bool listo = false;
        bool anticipado = false;
        Resultado resultado;
    };

    void trabajar();
    void obtener(TFTPClientCustomObject &cliente, Pendiente &pendiente);

    DatosServicioFTP m_datos;
    QString m_path;
    QString m_directorioLocal;
    std::vector<Pendiente> m_pendientes;
    QHash<QString, std::size_t> m_posicion;

    std::mutex m_mutex;
    std::condition_variable m_cambio;
    std::size_t m_siguiente = 0; // the next file a client takes
    std::size_t m_tomados = 0;   // files the download has taken
    std::atomic<bool> m_parar = false;
    std::vector<std::thread> m_hilos;
};

} // namespace quenza::transfer
