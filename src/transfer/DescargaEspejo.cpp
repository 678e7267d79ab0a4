#include "transfer/DescargaEspejo.h"

#include "data/FTPClientLibrary.h"
#include "platform/ContentHash.h"
#include "platform/Errors.h"
#include "transfer/DescargaParcial.h"
#include "transfer/DescargasAnticipadas.h"
#include "transfer/EscrituraParalela.h"
#include "transfer/ListadoServicio.h"
#include "transfer/OperationSinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace quenza::transfer {

bool esComponenteSeguro(const QString &nombre) {
    return !nombre.isEmpty() && nombre != u"." && nombre != u".." && !nombre.contains(u'/') && !nombre.contains(u'\\');
}

namespace {

// A remote directory path whose pieces stay below the mirror: no "." or ".." piece, no "\".
bool esRutaSegura(const QString &path) {
    const QStringList piezas = path.split(u'/', Qt::SkipEmptyParts);
    return std::all_of(piezas.cbegin(), piezas.cend(), esComponenteSeguro);
}

// The partial file as the service's client writes it: each block goes on to the file and its
// digest (EscrituraParalela) and into the job. A cancel cannot be raised through the transfer
// library's callback, so it fails the write and is raised once the download has returned.
class DestinoContado final : public QIODevice {
public:
    DestinoContado(EscrituraParalela &escritura, JobReport &trabajo)
        : m_escritura(escritura)
        , m_trabajo(trabajo) {
        open(QIODevice::WriteOnly);
    }
    bool cancelado() const { return m_cancelado; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *datos, qint64 cantidad) override {
        if (!m_escritura.escribir(datos, cantidad)) {
            setErrorString(m_escritura.error());
            return -1;
        }
        try {
            m_trabajo.addBytes(cantidad);
        } catch (const JobCancelled &) {
            m_cancelado = true;
            return -1;
        }
        return cantidad;
    }

private:
    EscrituraParalela &m_escritura;
    JobReport &m_trabajo;
    bool m_cancelado = false;
};

} // namespace

DescargaEspejo::DescargaEspejo(const DatosServicioFTP &datos, LogSink &registro, JobReport &trabajo)
    : m_datos(datos)
    , m_trabajo(trabajo)
    , m_registro(trabajo.buffered(registro)) {}

namespace {

// Lines kept to be written later, in their place.
class LineasGuardadas final : public LogSink {
public:
    void clear() override { lineas.clear(); }
    void append(const QString &linea) override { lineas.append(linea); }

    QStringList lineas;
};

qint64 archivosDe(const QList<EntradaDirectorio> &entradas) {
    return std::count_if(entradas.cbegin(), entradas.cend(), [](const EntradaDirectorio &e) { return e.esArchivo(); });
}

} // namespace

void DescargaEspejo::copiar(const QStringList &listaDirectoriosFTP, const QString &rutaEspejo) {
    if (listaDirectoriosFTP.isEmpty())
        m_registro.append(u"BTNCOPIAR - No existen sub-directorios en esta localización FTP."_s);
    if (!rutaEspejo.isEmpty() && !QFileInfo(rutaEspejo).isDir())
        throw Error(u"Directorio Espejo FTP no existe o no es valido."_s);
    m_registro.append(u"BTNCOPIAR - Cantidad de directorios: "_s +
                      QString::number(listaDirectoriosFTP.isEmpty() ? 1 : listaDirectoriosFTP.size()));
    if (listaDirectoriosFTP.isEmpty())
        return;
    // Every directory is listed before the first download, so the job knows the whole work from
    // the start and a cancel can say all that was left. The listings kept are bounded: past the
    // bound, a directory is listed when its turn comes.
    std::vector<DirectorioPorCopiar> directorios;
    directorios.reserve(std::size_t(listaDirectoriosFTP.size()));
    qsizetype entradasGuardadas = 0;
    for (qsizetype i = 0; i < listaDirectoriosFTP.size(); ++i) {
        DirectorioPorCopiar directorio{listaDirectoriosFTP.at(i)};
        if (esRutaSegura(directorio.path) && entradasGuardadas < entradasListadasPorAdelantado) {
            m_trabajo.setActivity(
                u"Listando %1 (%2 de %3)"_s.arg(directorio.path).arg(i + 1).arg(listaDirectoriosFTP.size()));
            listar(directorio);
            entradasGuardadas += directorio.entradas.size();
        }
        directorios.push_back(std::move(directorio));
    }
    for (DirectorioPorCopiar &directorio : directorios) {
        m_trabajo.checkCancelled();
        const QString directorioLocal = rutaEspejo + directorio.path;
        m_registro.append(u"BTNCOPIAR - Procesando directorio: "_s + directorio.path);
        if (!esRutaSegura(directorio.path)) {
            m_registro.append(u"BTNCOPIAR - Directorio remoto no válido, no se copia fuera del espejo: "_s +
                              directorio.path);
            continue;
        }
        if (!QFileInfo(directorioLocal).isDir()) {
            QDir().mkpath(directorioLocal);
            m_registro.append(u"BTNCOPIAR - Creando directorio: "_s + directorio.path);
        }
        if (directorio.listado)
            descargarListado(directorio, directorioLocal, nullptr);
        else
            DescargarDirectorio(directorioLocal, directorio.path);
        directorio.entradas.clear(); // done with: the memory goes back as the copy goes on
    }
}

void DescargaEspejo::DescargarDirectorio(const QString &directorioLocal, const QString &path) {
    DirectorioPorCopiar directorio{path};
    const std::unique_ptr<TFTPClientCustomObject> cliente = listar(directorio);
    descargarListado(directorio, directorioLocal, cliente.get());
}

std::unique_ptr<TFTPClientCustomObject> DescargaEspejo::listar(DirectorioPorCopiar &directorio) {
    directorio.listado = true;
    LineasGuardadas registro;
    const auto guardar = qScopeGuard([&] { directorio.registro = std::move(registro.lineas); });
    if (!VerificarServicio(m_datos.urlServicio, registro))
        return nullptr;
    directorio.servicio = true;
    try {
        auto cliente = std::make_unique<TFTPClientCustomObject>();
        configurarCliente(*cliente, m_datos);
        cliente->Directory = directorio.path;
        registro.append(u"FTP SERVER-CHANGEDIR.."_s + directorio.path);
        const auto &salida = cliente->GetDirectoryRemoteFtpHost();
        if (salida.CODIGO_SALIDA.get() == 0) {
            directorio.entradas = leerListadoServicio(salida.DESCRIPCION_SALIDA.get());
            for (const QString &omitido : leerOmitidosServicio(salida.DESCRIPCION_SALIDA.get()))
                registro.append(u"BTNCOPIAR - Nombre remoto no válido (caracteres de control), no se copia: "_s +
                                omitido);
            qint64 bytes = 0;
            for (const EntradaDirectorio &entrada : std::as_const(directorio.entradas)) {
                if (entrada.esArchivo())
                    bytes = entrada.Size < 0 || bytes < 0 ? -1 : bytes + entrada.Size;
            }
            m_trabajo.addToTotals(archivosDe(directorio.entradas), bytes);
        }
        directorio.terminado = true;
        return cliente;
    } catch (const std::exception &error) {
        registro.append(messageOf(error));
        return nullptr;
    }
}

void DescargaEspejo::descargarListado(const DirectorioPorCopiar &directorio, const QString &directorioLocal,
                                      TFTPClientCustomObject *clienteDelListado) {
    for (const QString &linea : directorio.registro)
        m_registro.append(linea);
    if (!directorio.servicio || !directorio.terminado)
        return;
    qsizetype siguiente = 0; // the entry whose turn it is
    bool enCurso = false;     // whether that entry's download has begun
    try {
        std::unique_ptr<TFTPClientCustomObject> propio;
        TFTPClientCustomObject *cliente = clienteDelListado;
        if (!cliente && archivosDe(directorio.entradas) > 0) {
            // A file goes by its bare name, which the service resolves against the directory this
            // client listed last: the directory is listed again by a client of its own.
            propio = std::make_unique<TFTPClientCustomObject>();
            configurarCliente(*propio, m_datos);
            propio->Directory = directorio.path;
            const auto &salida = propio->GetDirectoryRemoteFtpHost();
            if (salida.CODIGO_SALIDA.get() != 0)
                throw Error(u"No se pudo listar de nuevo el directorio remoto %1: %2"_s.arg(
                    directorio.path, salida.DESCRIPCION_SALIDA.get()));
            cliente = propio.get();
        }
        DescargasAnticipadas anticipadas(m_datos, directorio.path, directorioLocal, directorio.entradas,
                                         esComponenteSeguro);
        for (; siguiente < directorio.entradas.size(); ++siguiente) {
            const EntradaDirectorio &entrada = directorio.entradas.at(siguiente);
            if (!entrada.esArchivo())
                continue;
            if (!esComponenteSeguro(entrada.Name)) {
                m_registro.append(u"BTNCOPIAR - Nombre de archivo no válido, no se escribe: "_s + entrada.Name);
                continue;
            }
            // A file whose download fails has reported itself before the error ends the directory.
            enCurso = true;
            descargarArchivo(*cliente, anticipadas, directorioLocal, directorio.path, entrada);
            enCurso = false;
        }
        m_registro.append(u"FTP SERVER-CHANGEDIR OK...."_s);
    } catch (const std::exception &error) {
        m_registro.append(messageOf(error));
        // The files of the directory that were not reached count as failed, with the reason.
        for (qsizetype i = enCurso ? siguiente + 1 : siguiente; i < directorio.entradas.size(); ++i) {
            const EntradaDirectorio &entrada = directorio.entradas.at(i);
            if (!entrada.esArchivo())
                continue;
            const QString ruta = directorio.path.endsWith(u'/') ? QString(directorio.path + entrada.Name)
                                                                : QString(directorio.path + u'/' + entrada.Name);
            m_trabajo.beginFile(ruta, directorioLocal + u'/' + entrada.Name, entrada.Size, FileAction::Download);
            m_trabajo.endFile(FileResult::Failed, messageOf(error));
        }
    }
}

void DescargaEspejo::descargarArchivo(TFTPClientCustomObject &cliente, DescargasAnticipadas &anticipadas,
                                      const QString &directorioLocal, const QString &path,
                                      const EntradaDirectorio &entrada) {
    const QString &nombre = entrada.Name;
    const QString rutaRemota = path.endsWith(u'/') ? QString(path + nombre) : QString(path + u'/' + nombre);
    const QString destino = directorioLocal + u'/' + nombre;
    m_trabajo.beginFile(rutaRemota, destino, entrada.Size, FileAction::Download);
    if (std::optional<DescargasAnticipadas::Resultado> anticipada = anticipadas.tomar(nombre)) {
        concluirAnticipada(*anticipada, nombre, destino);
        return;
    }
    DescargaParcial parcial(destino, {rutaRemota, entrada.Size, entrada.Modified});
    const auto fallo = [&](const QString &motivo) { m_trabajo.endFile(FileResult::Failed, motivo); };
    // A second attempt from the first byte, when a resumed one could not go on from where it was.
    for (int intento = 0; intento < 2; ++intento) {
        qint64 desde = 0;
        ContentHash resumen; // of the whole file: the bytes kept from before, then those received
        try {
            desde = parcial.abrir();
            if (desde > 0)
                parcial.resumirRecibidos(resumen);
        } catch (const Error &error) {
            fallo(error.message());
            throw;
        }
        bool descargado = true;
        if (desde > 0)
            m_registro.append(u"BTNCOPIAR - Reanudando la descarga de %1 desde el byte %2"_s.arg(nombre).arg(desde));
        if (desde == 0 || desde < entrada.Size) {
            cliente.Directory = nombre;
            cliente.Offset = desde;
            bool cancelado = false;
            {
                EscrituraParalela escritura(parcial, resumen);
                DestinoContado contado(escritura, m_trabajo);
                descargado = cliente.DownloadFileFromFtpHost(contado);
                cliente.Offset = 0;
                cancelado = contado.cancelado();
                // What arrived stays in the partial file, also from a download that broke off.
                if (!cancelado && !escritura.terminar()) {
                    const QString motivo =
                        u"No se puede escribir el archivo %1: %2"_s.arg(destino, escritura.error());
                    fallo(motivo);
                    throw Error(motivo);
                }
            }
            if (cancelado) {
                parcial.descartar(); // abandoned: nothing of it stays
                m_trabajo.checkCancelled();
            }
        }
        // Starting over is no failure: the file stays the job's current file and counts once.
        const auto deNuevo = [&](const QString &motivo) {
            m_registro.append(
                u"BTNCOPIAR - La descarga de %1 no continuó desde el byte %2 (%3); se descarga entera"_s.arg(nombre)
                    .arg(desde)
                    .arg(motivo));
            m_trabajo.restartFile();
        };
        if (!descargado) {
            const QString motivo = cliente.SALIDA().DESCRIPCION_SALIDA.get();
            // Nothing arrived after the offset: the server may not resume, so the file is fetched whole.
            const bool sinAvance = desde > 0 && parcial.recibidos() == desde;
            if (!parcial.esReanudable() || sinAvance)
                parcial.descartar();
            if (sinAvance && intento == 0) {
                deNuevo(motivo);
                continue;
            }
            m_registro.append(u"BTNCOPIAR - No se pudo descargar el archivo %1: %2"_s.arg(nombre, motivo));
            fallo(motivo);
            return;
        }
        // A service that does not resume sends the whole file after the bytes kept: fetch it whole.
        const bool seReintenta = desde > 0 && intento == 0;
        const std::optional<QString> discrepancia = colocar(parcial, nombre, destino, resumen.result(), !seReintenta);
        if (!discrepancia || !seReintenta)
            return;
        deNuevo(*discrepancia);
    }
}

std::optional<QString> DescargaEspejo::colocar(DescargaParcial &parcial, const QString &nombre, const QString &destino,
                                               const QByteArray &sha256, bool ultimo) {
    QString discrepancia;
    try {
        discrepancia = parcial.completar();
    } catch (const Error &error) {
        m_trabajo.endFile(FileResult::Failed, error.message());
        throw;
    }
    if (discrepancia.isEmpty()) {
        const qint64 tamano = QFileInfo(destino).size();
        m_registro.append(u"BTNCOPIAR - Archivo descargado: %1 (%2 bytes)"_s.arg(nombre).arg(tamano));
        m_trabajo.endFile(FileResult::Done, {}, sha256);
        return std::nullopt;
    }
    if (!ultimo)
        return discrepancia;
    m_registro.append(
        u"BTNCOPIAR - El archivo %1 no se reemplaza, su tamaño no es el del servidor: %2"_s.arg(nombre, discrepancia));
    m_trabajo.endFile(FileResult::Failed, discrepancia);
    return discrepancia;
}

void DescargaEspejo::concluirAnticipada(DescargasAnticipadas::Resultado &anticipada, const QString &nombre,
                                        const QString &destino) {
    DescargaParcial &parcial = *anticipada.parcial;
    try {
        m_trabajo.addBytes(anticipada.recibidos);
    } catch (const JobCancelled &) {
        parcial.descartar(); // abandoned: nothing of it stays
        throw;
    }
    if (anticipada.descargado) {
        colocar(parcial, nombre, destino, anticipada.sha256);
        return;
    }
    m_registro.append(u"BTNCOPIAR - No se pudo descargar el archivo %1: %2"_s.arg(nombre, anticipada.motivo));
    m_trabajo.endFile(FileResult::Failed, anticipada.motivo);
    if (!parcial.esReanudable())
        parcial.descartar();
}

} // namespace quenza::transfer
