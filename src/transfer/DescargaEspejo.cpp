#include "transfer/DescargaEspejo.h"

#include "data/FTPClientLibrary.h"
#include "platform/Errors.h"
#include "transfer/ListadoServicio.h"
#include "transfer/OperationSinks.h"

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

} // namespace

DescargaEspejo::DescargaEspejo(const DatosServicioFTP &datos, LogSink &registro, ProgressSink &progreso)
    : m_datos(datos)
    , m_registro(registro)
    , m_progreso(progreso) {}

void DescargaEspejo::copiar(const QStringList &listaDirectoriosFTP, const QString &rutaEspejo) {
    if (listaDirectoriosFTP.isEmpty())
        m_registro.append(u"BTNCOPIAR - No existen sub-directorios en esta localización FTP."_s);
    if (!rutaEspejo.isEmpty() && !QFileInfo(rutaEspejo).isDir())
        throw Error(u"Directorio Espejo FTP no existe o no es valido."_s);
    m_registro.append(u"BTNCOPIAR - Cantidad de directorios: "_s +
                      QString::number(listaDirectoriosFTP.isEmpty() ? 1 : listaDirectoriosFTP.size()));
    if (listaDirectoriosFTP.isEmpty())
        return;
    m_progreso.setMaximum(listaDirectoriosFTP.size());
    m_progreso.setPosition(0);
    for (qsizetype i = 0; i < listaDirectoriosFTP.size(); ++i) {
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
        m_progreso.setPosition(i + 1);
        m_progreso.keepPainting();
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
            for (const QString &omitido : leerOmitidosServicio(salida.DESCRIPCION_SALIDA.get()))
                m_registro.append(u"BTNCOPIAR - Nombre remoto no válido (caracteres de control), no se copia: "_s +
                                  omitido);
            for (const EntradaDirectorio &entrada : listado) {
                if (!entrada.esArchivo())
                    continue;
                if (!esComponenteSeguro(entrada.Name))
                    m_registro.append(u"BTNCOPIAR - Nombre de archivo no válido, no se escribe: "_s + entrada.Name);
                else
                    descargarArchivo(cliente, directorioLocal, entrada.Name);
                m_progreso.keepPainting();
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
    QSaveFile archivo(destino);
    if (!archivo.open(QIODevice::WriteOnly))
        throw Error(u"No se puede escribir el archivo %1: %2"_s.arg(destino, archivo.errorString()));
    cliente.Directory = nombre;
    if (!cliente.DownloadFileFromFtpHost(archivo)) {
        archivo.cancelWriting();
        m_registro.append(u"BTNCOPIAR - No se pudo descargar el archivo %1: %2"_s.arg(
            nombre, cliente.SALIDA().DESCRIPCION_SALIDA.get()));
        return;
    }
    if (!archivo.commit())
        throw Error(u"No se puede escribir el archivo %1: %2"_s.arg(destino, archivo.errorString()));
}

} // namespace quenza::transfer
