#include "transfer/DescargaEspejo.h"

#include "data/FTPClientLibrary.h"
#include "platform/Errors.h"
#include "transfer/DescargaParcial.h"
#include "transfer/ListadoServicio.h"
#include "transfer/OperationSinks.h"

#include <QDir>
#include <QFileInfo>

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
                    descargarArchivo(cliente, directorioLocal, path, entrada);
                m_progreso.keepPainting();
            }
        }
        m_registro.append(u"FTP SERVER-CHANGEDIR OK...."_s);
    } catch (const std::exception &error) {
        m_registro.append(messageOf(error));
    }
}

void DescargaEspejo::descargarArchivo(TFTPClientCustomObject &cliente, const QString &directorioLocal,
                                      const QString &path, const EntradaDirectorio &entrada) {
    const QString &nombre = entrada.Name;
    const QString rutaRemota = path.endsWith(u'/') ? QString(path + nombre) : QString(path + u'/' + nombre);
    DescargaParcial parcial(directorioLocal + u'/' + nombre, {rutaRemota, entrada.Size, entrada.Modified});
    // A second attempt from the first byte, when a resumed one could not go on from where it was.
    for (int intento = 0; intento < 2; ++intento) {
        const qint64 desde = parcial.abrir();
        bool descargado = true;
        if (desde > 0)
            m_registro.append(u"BTNCOPIAR - Reanudando la descarga de %1 desde el byte %2"_s.arg(nombre).arg(desde));
        if (desde == 0 || desde < entrada.Size) {
            cliente.Directory = nombre;
            cliente.Offset = desde;
            descargado = cliente.DownloadFileFromFtpHost(parcial.archivo());
            cliente.Offset = 0;
        }
        if (!descargado) {
            m_registro.append(u"BTNCOPIAR - No se pudo descargar el archivo %1: %2"_s.arg(
                nombre, cliente.SALIDA().DESCRIPCION_SALIDA.get()));
            // Nothing arrived after the offset: the server may not resume, so the file is fetched whole.
            const bool sinAvance = desde > 0 && parcial.recibidos() == desde;
            if (!parcial.esReanudable() || sinAvance)
                parcial.descartar();
            if (sinAvance && intento == 0)
                continue;
            return;
        }
        const QString discrepancia = parcial.completar();
        if (discrepancia.isEmpty())
            return;
        m_registro.append(u"BTNCOPIAR - El archivo %1 no se reemplaza, su tamaño no es el del servidor: %2"_s.arg(
            nombre, discrepancia));
        // A service that does not resume sends the whole file after the bytes kept: fetch it whole.
        if (desde == 0)
            return;
    }
}

} // namespace quenza::transfer
