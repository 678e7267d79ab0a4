/*
 * Browses a remote FTP tree through the web service and fills the two list models from the
 * answers. pedirListado() fetches one folder into m_listado, and MostrarRaiz() or
 * MostrarSubdirectorio() then builds rows from it, so a successful request has to come before
 * either. ListarFTP() bypasses m_listado and fills both models from raw listing lines. The
 * sub-item stored in a row is the path that CambiarDirectorio() requests when the row is chosen.
 * Failures end as lines in m_registro, and conectar() also reports them by returning false.
 */
#include "transfer/NavegacionFTP.h"

#include "data/FTPClientLibrary.h"
#include "platform/DelimitedText.h"
#include "platform/Errors.h"
#include "platform/ftp/FtpListing.h"
#include "transfer/OperationSinks.h"
#include "transfer/ServicioFTP.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace quenza::transfer {

namespace {

constexpr qsizetype columnaNombre = 49; // names start at position 50 of a raw listing line

} // namespace

// Rebuilds the path without its last piece; the first piece only stands for the root and its text
// is dropped. Pieces "", "a", "b", "c" give "/", then "/a", then "/a/b", while "", "a" give "/". A
// path of a single piece has no parent and gives an empty text.
QString rutaPadreFTP(const QString &path) {
    const QStringList piezas = splitDelimitedText(path, {.delimiter = u'/'});
    QString padre;
    for (qsizetype i = 0; i + 1 < piezas.size(); ++i) {
        if (padre.isEmpty())
            padre = u"/"_s;
        else if (padre == u"/")
            padre += piezas.at(i);
        else
            padre += u'/' + piezas.at(i);
    }
    return padre;
}

NavegacionFTP::NavegacionFTP(LogSink &registro)
    : m_registro(registro) {}

ListadoFTP &NavegacionFTP::modelo(Vista vista) {
    return vista == Vista::Transferencia ? m_vistaTransferencia : m_vistaRetorno;
}

// An empty `directorio` stands for the first connection: it selects the connection messages in the
// log. Returns false once a refusal by the service has been logged, but lets the exception of an
// unreadable listing through, so callers need a try block.
bool NavegacionFTP::pedirListado(const QString &directorio, const DatosServicioFTP &datos, bool conProxy) {
    TFTPClientCustomObject cliente;
    configurarCliente(cliente, datos);
    cliente.Directory = directorio;
    if (conProxy) {
        m_registro.append(u"BTNCONECTAR - FTP.Proxy.Host: "_s + datos.proxy);
        m_registro.append(u"BTNCONECTAR - FTP.Proxy.Port: "_s + datos.puertoProxy);
        cliente.Proxy = datos.proxy;
        cliente.ProxyPort = datos.puertoProxy;
    }
    if (!directorio.isEmpty())
        m_registro.append(u"FTP SERVER-CHANGEDIR.."_s + directorio);
    const auto &salida = cliente.GetDirectoryRemoteFtpHost();
    if (salida.CODIGO_SALIDA.get() != 0) {
        // The service's reason (no answer, refused login, missing folder) is what the user needs.
        m_registro.append((directorio.isEmpty() ? u"BTNCONECTAR - No fue posible conectar con el Servidor FTP: "_s
                                                : u"FTP SERVER-CHANGEDIR.. Error: "_s) +
                          salida.DESCRIPCION_SALIDA.get());
        return false;
    }
    // Connected only once the server has answered.
    if (directorio.isEmpty()) {
        m_registro.append(u"BTNCONECTAR - Conexión con Servidor FTP establecida OK"_s);
        m_registro.append(u"BTNCONECTAR - Generando Estructura de Directorio Remoto"_s);
    }
    // The same output field holds the error text after a failure and the XML listing after a
    // success, hence the check of the code first. If parsing throws, the assignment does not
    // happen and m_listado keeps the previous folder.
    m_listado = leerListadoServicio(salida.DESCRIPCION_SALIDA.get());
    // Names the listing could not carry (control characters, blanks only) are not shown; the user
    // learns which, with control characters written out.
    for (const QString &omitido : leerOmitidosServicio(salida.DESCRIPCION_SALIDA.get()))
        m_registro.append(u"FTP SERVER - Nombre remoto no válido, no se muestra: \"%1\""_s.arg(omitido));
    return true;
}

bool NavegacionFTP::conectar(const DatosServicioFTP &datos, bool conProxy) {
    m_registro.append(u"BTNCONECTAR - Iniciando conexión"_s);
    if (!VerificarServicio(datos.urlServicio, m_registro))
        return false;
    try {
        if (!pedirListado(QString(), datos, conProxy))
            return false;
        // Both views are built from the one listing just fetched, without a second request.
        MostrarRaiz(Vista::Transferencia);
        MostrarRaiz(Vista::Retorno);
        return true;
    } catch (const std::exception &error) {
        m_registro.append(u"BTNCONECTAR - "_s + messageOf(error));
        return false;
    }
}

void NavegacionFTP::desconectar() {
    m_vistaTransferencia.vaciar();
}

void NavegacionFTP::MostrarRaiz(Vista vista) {
    ListadoFTP &destino = modelo(vista);
    // Cleared on each call, so the two calls in conectar() leave every root folder in the list
    // once and not twice.
    m_listaDirectoriosFTP.clear();
    destino.vaciar();
    for (const EntradaDirectorio &entrada : std::as_const(m_listado)) {
        const QString ruta = u'/' + entrada.Name;
        destino.agregar(
            {entrada.Name, ruta, entrada.esArchivo() ? ListadoFTP::ImagenArchivo : ListadoFTP::ImagenDirectorio});
        if (!entrada.esArchivo())
            m_listaDirectoriosFTP.append(ruta);
    }
}

void NavegacionFTP::MostrarSubdirectorio(const QString &path) {
    m_listaDirectoriosFTP.clear();
    m_vistaTransferencia.vaciar();
    // The first row leads back up: its caption is the current path and its sub-item the parent, so
    // for "/a/b" choosing it requests "/a", and for "/a" it requests "/".
    m_vistaTransferencia.agregar({path, rutaPadreFTP(path), ListadoFTP::ImagenDirectorio});
    for (const EntradaDirectorio &entrada : std::as_const(m_listado)) {
        if (entrada.esArchivo()) {
            m_vistaTransferencia.agregar({entrada.Name, std::nullopt, ListadoFTP::ImagenArchivo});
            continue;
        }
        const QString ruta = path + u'/' + entrada.Name;
        m_vistaTransferencia.agregar({entrada.Name, ruta, ListadoFTP::ImagenDirectorio});
        m_listaDirectoriosFTP.append(ruta);
    }
}

void NavegacionFTP::CambiarDirectorio(Vista vista, int filaSeleccionada, const DatosServicioFTP &datos) {
    if (!VerificarServicio(datos.urlServicio, m_registro))
        return;
    // The checks on the selection throw inside this block, so a wrong row ends as a log line just
    // like a failed request.
    try {
        const auto &entradas = modelo(vista).entradas();
        if (filaSeleccionada < 0 || filaSeleccionada >= entradas.size())
            throw Error(u"No hay ningún elemento seleccionado en la lista FTP"_s);
        const auto &entrada = entradas.at(filaSeleccionada);
        // File rows added by MostrarSubdirectorio() and ListarFTP() carry no sub-item and stop
        // here, before any request is sent.
        if (!entrada.subElemento)
            throw Error(u"El elemento \"%1\" no es un directorio"_s.arg(entrada.caption));
        // A copy is needed: the functions below empty the model that owns the entry before they
        // have finished using the path.
        const QString directorio = *entrada.subElemento;
        if (!pedirListado(directorio, datos, false))
            return; // the reason is in the log
        if (directorio == u"/")
            MostrarRaiz(vista);
        else
            MostrarSubdirectorio(directorio);
        m_registro.append(u"FTP SERVER-CHANGEDIR OK...."_s);
    } catch (const std::exception &error) {
        m_registro.append(messageOf(error));
    }
}

void NavegacionFTP::ListarFTP(const QStringList &lista, bool actualiza, const QString &directorio) {
    const QString padre = rutaPadreFTP(directorio);
    for (ListadoFTP *vista : {&m_vistaTransferencia, &m_vistaRetorno}) {
        vista->vaciar();
        // A directory without a parent, the root included, points ".." at "/", so the row always
        // has a path to request.
        vista->agregar({u".."_s, padre.isEmpty() ? u"/"_s : padre, ListadoFTP::ImagenDirectorio});
    }
    if (actualiza)
        m_listaDirectoriosFTP.clear();
    // Lines that cannot be read as an entry are skipped. The parsed rest is walked twice so that
    // folders come before files, each group in the order of the listing.
    QList<ftp::FtpEntry> entradas;
    for (const QString &linea : lista)
        if (const std::optional<ftp::FtpEntry> entrada = entradaDeListado(linea))
            entradas.append(*entrada);
    // Ends in exactly one added separator: "/" and an empty directory both give "/", and "/a"
    // gives "/a/", so a folder "b" becomes "/b" or "/a/b".
    const QString base = directorio.endsWith(u'/') ? directorio : directorio + u'/';
    for (const ftp::FtpEntry &entrada : std::as_const(entradas)) {
        if (!entrada.isDirectory)
            continue;
        // A double-click browses the folder by its path, never by the listing line.
        for (ListadoFTP *vista : {&m_vistaTransferencia, &m_vistaRetorno})
            vista->agregar({entrada.name, base + entrada.name, ListadoFTP::ImagenDirectorio});
        if (actualiza)
            m_listaDirectoriosFTP.append(entrada.name);
    }
    for (const ftp::FtpEntry &entrada : std::as_const(entradas)) {
        if (entrada.isDirectory)
            continue;
        for (ListadoFTP *vista : {&m_vistaTransferencia, &m_vistaRetorno})
            vista->agregar({entrada.name, std::nullopt, ListadoFTP::ImagenArchivoListado});
    }
}

// Tries the general listing parser first and the fixed columns only when it finds nothing. "." and
// ".." are refused in the fixed layout, since they are not entries of their own.
std::optional<ftp::FtpEntry> entradaDeListado(const QString &linea) {
    if (std::optional<ftp::FtpEntry> entrada = ftp::parseListLine(linea))
        return entrada;
    // A line in the fixed layout: the name from position 50, after a blank; "d" first for a folder.
    if (linea.size() <= columnaNombre || linea.at(columnaNombre - 1) != u' ' || linea.at(columnaNombre) == u' ')
        return std::nullopt;
    const QString nombre = linea.mid(columnaNombre);
    if (nombre == u"."_s || nombre == u".."_s)
        return std::nullopt;
    return ftp::FtpEntry{nombre, linea.startsWith(u'd')};
}

} // namespace quenza::transfer
