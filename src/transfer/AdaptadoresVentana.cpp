/*
 * Passes log lines, configured paths and FTP listings on to the window's controls. The sinks let
 * code that knows only LogSink write to a memo or to the window's logs, and VentanaRetornoSobre
 * carries out what the return of results asks of the window. Each adapter holds only a reference,
 * so the memo or window must outlive it.
 */
#include "transfer/AdaptadoresVentana.h"

#include "platform/Errors.h"
#include "platform/QuenzaPaths.h"
#include "platform/ftp/FtpSession.h"
#include "transfer/ConfiguracionTransferencia.h"
#include "transfer/DirectoryList.h"
#include "transfer/NavegacionFTP.h"
#include "transfer/RegistroActividad.h"
#include "transfer/UVaZeduv.h"

#include <QDateTime>
#include <QDir>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace quenza::transfer {

void MemoSink::clear() {
    m_memo.clear();
}

void MemoSink::append(const QString &line) {
    m_memo.appendPlainText(line);
}

void MemoSink::appendAll(const QStringList &lines) {
    // An empty line appended to an empty memo leaves it empty; the same holds for those that lead.
    qsizetype first = 0;
    // On an empty memo the lines "", "", "A", "", "B" go in from "A" on; the empty line between
    // the two texts stays.
    if (m_memo.document()->isEmpty()) {
        while (first < lines.size() && lines.at(first).isEmpty())
            ++first;
    }
    if (first == lines.size())
        return;
    m_memo.appendPlainText(lines.mid(first).join(QLatin1Char('\n')));
}

void RegistroActividadSink::append(const QString &line) {
    m_ventana.AdicionarLog(line);
}

void RegistroActividadSink::appendAll(const QStringList &lines) {
    m_ventana.AdicionarLineasLog(lines);
}

void RegistroGeneralSink::append(const QString &line) {
    m_ventana.TxtLog->appendPlainText(lineaRegistroActividad(QDateTime::currentDateTime(), line));
}

void mostrarRutaConfigurada(DirectoryList &lista, const QString &rutaConfigurada) {
    // Done before the checks, so an empty or nonexistent path leaves the list at "/".
    lista.setDirectory(QStringLiteral("/"));
    const QString ruta = paths::fromWindows(rutaConfigurada);
    if (ruta.isEmpty())
        return;
    if (!QDir(ruta).exists())
        throw Error(QStringLiteral("No existe el directorio: ") + ruta);
    lista.setDirectory(ruta);
}

void VentanaRetornoSobre::mostrarListadoFTP(const QStringList &lineas) {
    // Without a navigation object the listing is dropped.
    if (m_ventana.Navegacion)
        m_ventana.Navegacion->ListarFTP(lineas, false, m_ventana.FTP->currentDirectory());
}

void VentanaRetornoSobre::recargarEspejoFTP() {
    mostrarRutaConfigurada(*m_ventana.lStDirEspejo, parametrosTransferencia().RUT_ESPE);
}

} // namespace quenza::transfer
