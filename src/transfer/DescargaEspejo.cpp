#include "transfer/DescargaEspejo.h"

#include "data/FTPClientLibrary.h"
#include "platform/Errors.h"
#include "transfer/ListadoServicio.h"
#include "transfer/OperationSinks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace quenza::transfer {

namespace {

bool esComponenteSeguro(const QString &nombre) {
    return !nombre.isEmpty() && nombre != u"." && nombre != u".." && !nombre.contains(u'/') && !nombre.contains(u'\\');
}

// A remote directory path whose pieces stay below the mirror: no "." or ".." piece, no "\".
bool esRutaSegura(const QString &path) {
    const QStringList piezas = path.split(u'/', Qt::SkipEmptyParts);
    return std::all_of(piezas.cbegin(), piezas.cend(), esComponenteSeguro);
}

// The file being downloaded as the service's client writes it: each block goes on to the file,
// into the digest and into the job. A cancel cannot be raised through the transfer library's
// callback, so it fails the write and is raised once the download has returned.
class DestinoContado final : public QIODevice {
public:
    DestinoContado(QIODevice &archivo, JobReport &trabajo)
        : m_archivo(archivo)
        , m_trabajo(trabajo) {
        open(QIODevice::WriteOnly);
    }
    QByteArray resumen() { return m_resumen.result(); }
    qint64 escritos() const { return m_escritos; }
    bool cancelado() const { return m_cancelado; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *datos, qint64 cantidad) override {
        const qint64 escritos = m_archivo.write(datos, cantidad);
        if (escritos <= 0)
            return escritos;
        m_resumen.addData(QByteArrayView(datos, escritos));
        m_escritos += escritos;
        try {
            m_trabajo.addBytes(escritos);
        } catch (const JobCancelled &) {
            m_cancelado = true;
            return -1;
        }
        return escritos;
    }

private:
    QIODevice &m_archivo;
    JobReport &m_trabajo;
    QCryptographicHash m_resumen{QCryptographicHash::Sha256};
    qint64 m_escritos = 0;
    bool m_cancelado = false;
};

} // namespace

DescargaEspejo::DescargaEspejo(const DatosServicioFTP &datos, LogSink &registro, JobReport &trabajo)
    : m_datos(datos)
    , m_trabajo(trabajo)
    , m_registro(trabajo.buffered(registro)) {}

void DescargaEspejo::copiar(const QStringList &listaDirectoriosFTP, const QString &rutaEspejo) {
    if (listaDirectoriosFTP.isEmpty())
        m_registro.append(u"BTNCOPIAR - No existen sub-directorios en esta localización FTP."_s);
    if (!rutaEspejo.isEmpty() && !QFileInfo(rutaEspejo).isDir())
        throw Error(u"Directorio Espejo FTP no existe o no es valido."_s);
    m_registro.append(u"BTNCOPIAR - Cantidad de directorios: "_s +
                      QString::number(listaDirectoriosFTP.isEmpty() ? 1 : listaDirectoriosFTP.size()));
    if (listaDirectoriosFTP.isEmpty())
        return;
    for (qsizetype i = 0; i < listaDirectoriosFTP.size(); ++i) {
        m_trabajo.checkCancelled();
        const QString &path = listaDirectoriosFTP.at(i);
        const QString directorioLocal = rutaEspejo + path;
        m_registro.append(u"BTNCOPIAR - Procesando directorio: "_s + path);
        if (!esRutaSegura(path)) {
            m_registro.append(u"BTNCOPIAR - Directorio remoto no válido, no se copia fuera del espejo: "_s + path);
        } else {
            if (!QFileInfo(directorioLocal).isDir()) {
                QDir().mkpath(directorioLocal);
                m_registro.append(u"BTNCOPIAR - Creando directorio: "_s + path);
            }
            DescargarDirectorio(directorioLocal, path);
        }
    }
}

void DescargaEspejo::DescargarDirectorio(const QString &directorioLocal, const QString &path) {
    if (!VerificarServicio(m_datos.urlServicio, m_registro))
        return;
    try {
        TFTPClientCustomObject cliente;
        configurarCliente(cliente, m_datos);
        cliente.Directory = path;
        m_registro.append(u"FTP SERVER-CHANGEDIR.."_s + path);
        const auto &salida = cliente.GetDirectoryRemoteFtpHost();
        if (salida.CODIGO_SALIDA.get() == 0) {
            const QList<EntradaDirectorio> listado = leerListadoServicio(salida.DESCRIPCION_SALIDA.get());
            m_trabajo.addToTotals(std::count_if(listado.cbegin(), listado.cend(),
                                                [](const EntradaDirectorio &e) { return e.esArchivo(); }),
                                  -1);
            for (const EntradaDirectorio &entrada : listado) {
                if (!entrada.esArchivo())
                    continue;
                if (!esComponenteSeguro(entrada.Name))
                    m_registro.append(u"BTNCOPIAR - Nombre de archivo no válido, no se escribe: "_s + entrada.Name);
                else
                    descargarArchivo(cliente, directorioLocal, entrada.Name);
            }
        }
        m_registro.append(u"FTP SERVER-CHANGEDIR OK...."_s);
    } catch (const std::exception &error) {
        m_registro.append(messageOf(error));
    }
}

void DescargaEspejo::descargarArchivo(TFTPClientCustomObject &cliente, const QString &directorioLocal,
                                      const QString &nombre) {
    const QString destino = directorioLocal + u'/' + nombre;
    const QString remoto = cliente.Directory + u'/' + nombre;
    m_trabajo.beginFile(remoto, destino, -1, FileAction::Download);
    QSaveFile archivo(destino);
    if (!archivo.open(QIODevice::WriteOnly)) {
        const Error error(u"No se puede escribir el archivo %1: %2"_s.arg(destino, archivo.errorString()));
        m_trabajo.endFile(FileResult::Failed, error.message());
        throw error;
    }
    cliente.Directory = nombre;
    DestinoContado contado(archivo, m_trabajo);
    const bool descargado = cliente.DownloadFileFromFtpHost(contado);
    if (contado.cancelado()) {
        archivo.cancelWriting(); // the temporary file goes; an existing copy stays
        m_trabajo.checkCancelled();
    }
    if (!descargado) {
        archivo.cancelWriting();
        const QString motivo = cliente.SALIDA().DESCRIPCION_SALIDA.get();
        m_registro.append(u"BTNCOPIAR - No se pudo descargar el archivo %1: %2"_s.arg(nombre, motivo));
        m_trabajo.endFile(FileResult::Failed, motivo);
        return;
    }
    if (!archivo.commit()) {
        const Error error(u"No se puede escribir el archivo %1: %2"_s.arg(destino, archivo.errorString()));
        m_trabajo.endFile(FileResult::Failed, error.message());
        throw error;
    }
    m_registro.append(u"BTNCOPIAR - Archivo descargado: %1 (%2 bytes)"_s.arg(nombre).arg(contado.escritos()));
    m_trabajo.endFile(FileResult::Done, {}, contado.resumen());
}

} // namespace quenza::transfer
