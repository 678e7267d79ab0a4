/*
 * Delivers the result files of one folder to the FTP server and into the regional folders, or
 * lists what would happen to them. subirFTP and subirRegional both run recorrer, which takes the
 * file list once, announces the totals to the job, then calls the per-file method and counts its
 * outcomes. The previews repeat the same checks in the same order, so a rule changed in one place
 * must be changed in the other. Sizes are cached per pass in m_tamanos, and the folders already
 * reached in m_carpetas.
 */
#include "transfer/SubidaFTP.h"

#include "platform/Errors.h"
#include "platform/Shell.h"
#include "transfer/ClienteFTP.h"
#include "transfer/CodigoResultado.h"
#include "transfer/ListadoDirectorio.h"
#include "transfer/ControlesRetorno.h"
#include "transfer/OperationSinks.h"
#include "transfer/VocabularioDirectorios.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace quenza::transfer {
namespace {

// Ends in the separator, so remote paths append the code to it directly.
const QString raizFTP = QStringLiteral("/");
const QString carpetaResultadosFTP = QStringLiteral("Resultados");
// A name of 10 characters ends the FTP list; one of 11 passes this test.
constexpr qsizetype longitudMinimaFTP = 11;

// Doubles inner quotes so that the end of the name stays clear in the log: a'b is written 'a''b'.
QString citado(QString texto) {
    return QLatin1Char('\'') + texto.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// All values go into a single arg() call, which replaces them in one pass, so a folder name that
// contains "%3" is not taken for a place marker.
QString resumen(const QString &etiqueta, const QString &pStNomDir, const ContadoresSubida &c) {
    return QStringLiteral("%1> %2: Se han procesado %3 archivos, %4 exitosos, %5 omitidos y %6 con errores.")
        .arg(etiqueta, pStNomDir, QString::number(c.procesados), QString::number(c.exitosos),
             QString::number(c.omitidos), QString::number(c.conErrores));
}

} // namespace

// The order has an effect beyond display: a file that stops the list cuts off those sorted after
// it. The mask may hold several patterns separated by semicolons or spaces.
QStringList archivosResultado(const QString &directorio, const QString &mascara) {
    // Without QDir::CaseSensitive the name filters match regardless of letter case.
    return QDir(directorio).entryList(QDir::nameFiltersFromString(mascara), QDir::Files, QDir::Name | QDir::IgnoreCase);
}

SubidaResultados::SubidaResultados(const ControlesRetorno &controles, LogSink &registro, JobReport &trabajo,
                                   ClienteFTP &ftp)
    : m_controles(controles)
    , m_trabajo(trabajo)
    , m_registro(trabajo.buffered(registro))
    , m_ftp(ftp) {}

ContadoresSubida SubidaResultados::subirFTP(const QString &pStNomDir) {
    // Outside the try block: if the root cannot be entered, no file is counted and no summary is
    // written.
    m_ftp.changeDirectory(raizFTP);
    ContadoresSubida contadores;
    try {
        recorrer(&SubidaResultados::subirArchivoFTP, contadores);
    } catch (...) {
        // The summary is written for a broken run too, with the counts reached so far.
        registrar(resumen(QStringLiteral("SUBIRFTP"), pStNomDir, contadores));
        try {
            m_ftp.changeDirectory(raizFTP);
        } catch (...) {
            // The error that ended the run is the one to report.
        }
        throw;
    }
    registrar(resumen(QStringLiteral("SUBIRFTP"), pStNomDir, contadores));
    // Leaves the client at the root for whoever uses it next. A failure here is raised after the
    // summary has been logged.
    m_ftp.changeDirectory(raizFTP);
    return contadores;
}

ContadoresSubida SubidaResultados::subirRegional(const QString &pStNomDir) {
    ContadoresSubida contadores;
    try {
        recorrer(&SubidaResultados::subirArchivoRegional, contadores);
    } catch (...) {
        registrar(resumen(QStringLiteral("SUBIRREGIONAL"), pStNomDir, contadores));
        throw;
    }
    registrar(resumen(QStringLiteral("SUBIRREGIONAL"), pStNomDir, contadores));
    return contadores;
}

// Shared by both deliveries, chosen by the member pointer. The counters belong to the caller, so
// they survive an exception and can still be reported.
void SubidaResultados::recorrer(Desenlace (SubidaResultados::*porArchivo)(const QString &),
                                ContadoresSubida &contadores) {
    // The list is taken once, at the start, as the file list showed it, and so are the sizes. A file
    // is one file of the job for the upload, and one for each of its destinations for the regional
    // delivery; the totals end with the file that ends the list, as the run does.
    m_tamanos.clear();
    // Forgets folders reached in an earlier pass, which may have been removed since.
    m_carpetas.clear();
    const QStringList archivos = archivosResultado(m_controles.directorioResultados, m_controles.mascara);
    const bool regional = porArchivo == &SubidaResultados::subirArchivoRegional;
    qint64 unidades = 0;
    qint64 bytes = 0;
    for (const QString &archivo : archivos) {
        // Uses the same test as the per-file method, so the totals end at the same file as the
        // run.
        const bool detiene = regional ? detieneRegional(archivo) : detieneFTP(archivo);
        // A file of 100 bytes with three regional destinations adds 3 units and 300 bytes. One
        // without a destination still adds 1, because it is reported as a skipped file.
        const qint64 veces = regional && !detiene ? std::max<qint64>(1, carpetasDestino(archivo).size()) : 1;
        unidades += veces;
        // A file that is gone has size -1 and must not lower the total.
        bytes += veces * std::max<qint64>(tamano(archivo), 0);
        if (detiene)
            break;
    }
    m_trabajo.addToTotals(unidades, bytes);
    for (qsizetype i = 0; i < archivos.size(); ++i) {
        // Checked between files and before counting, so a cancelled run does not count a file it
        // never started.
        m_trabajo.checkCancelled();
        ++contadores.procesados;
        const Desenlace desenlace = (this->*porArchivo)(archivos.at(i));
        switch (desenlace) {
        case Desenlace::Exitoso:
            ++contadores.exitosos;
            break;
        case Desenlace::ConError:
            ++contadores.conErrores;
            break;
        // The stopping file counts as processed and skipped; those after it are not counted. If
        // the third of five files stops a list whose first two succeeded, the summary says 3
        // processed, 2 successful and 1 skipped.
        case Desenlace::Omitido:
        case Desenlace::Detener:
            ++contadores.omitidos;
            break;
        }
        if (desenlace == Desenlace::Detener)
            break;
    }
}

SubidaResultados::Desenlace SubidaResultados::subirArchivoFTP(const QString &nombre) {
    // Every file the summary counts is a file of the job, with the same outcome.
    const std::optional<QString> codigo = codigoDirectorioFTP(nombre, m_controles.nominaAdicional);
    // Worked out before beginFile, which needs it. With code "X1" the path is "/X1/Resultados/"
    // plus the name; without a code it stays empty.
    const QString remoto =
        codigo ? raizFTP + *codigo + QLatin1Char('/') + carpetaResultadosFTP + QLatin1Char('/') + nombre : QString();
    const qint64 bytes = tamano(nombre);
    m_trabajo.beginFile(rutaLocal(nombre), remoto, std::max<qint64>(bytes, 0), FileAction::Upload);
    try {
        registrar(QStringLiteral("Subiendo Archivo: ") + nombre + QStringLiteral(" al FTP"));
        // Comes before the size and code checks, so a name that is too short ends the list even
        // when the file is also empty.
        if (detieneFTP(nombre)) {
            m_trabajo.endFile(FileResult::Skipped, QStringLiteral("detiene la lista"));
            return Desenlace::Detener;
        }
        // Covers an empty file (0) and one that is missing or not a regular file (-1).
        if (bytes <= 0) {
            m_trabajo.endFile(FileResult::Skipped, QStringLiteral("vacío"));
            return Desenlace::Omitido;
        }
        if (!codigo) {
            m_trabajo.endFile(FileResult::Skipped, QStringLiteral("sin código"));
            return Desenlace::Omitido;
        }
        try {
            // Starts from the root for each file, because a failed upload before this one may have
            // left the client in a subfolder.
            m_ftp.changeDirectory(raizFTP);
            m_ftp.changeDirectory(*codigo);
            m_ftp.changeDirectory(carpetaResultadosFTP);
            // Bytes the server held before (a resumed upload, or bytes sent again after a break)
            // count once.
            qint64 contados = 0;
            // The callback gets a running total, and only growth beyond the highest value so far
            // is added. Reports of 40, 100, 60 and 120 add 40, 60, nothing and 20, which makes
            // 120.
            m_ftp.store(rutaLocal(nombre), nombre, [&](qint64 enviados) {
                if (enviados > contados)
                    m_trabajo.addBytes(enviados - std::exchange(contados, enviados));
            });
            m_trabajo.endFile(FileResult::Done);
            registrar(QStringLiteral("Archivo: ") + nombre + QStringLiteral(" subido al FTP (") + *codigo +
                      QLatin1Char(')'));
            // Two steps up undo the two folder changes below the root.
            m_ftp.changeDirectoryUp();
            m_ftp.changeDirectoryUp();
        } catch (const std::exception &error) {
            // A refused folder change gets a message that names the code instead of the server's
            // text; other errors keep their own.
            if (messageOf(error).contains(QLatin1String("CWD FAILED"), Qt::CaseInsensitive))
                throw Error(QStringLiteral("No se encontró el directorio ") + *codigo + QStringLiteral(" en el FTP."));
            throw;
        }
        return Desenlace::Exitoso;
    } catch (const std::exception &error) {
        // A std::exception from one file stops here, so the loop goes on with the next. Other
        // exception types pass through to subirFTP and end the run.
        m_trabajo.endFile(FileResult::Failed, messageOf(error));
        registrar(QStringLiteral("Error al subir el Archivo: ") + nombre + QStringLiteral(" al FTP"));
        registrar(messageOf(error));
        return Desenlace::ConError;
    }
}

// Gives each destination as path components below the regional directory. The marks are matched
// case-sensitively, and a name with both "MEDIC" and "PED" gets both folders. The regions are used
// only when neither mark is present; an empty result means there is no code.
QList<QStringList> SubidaResultados::carpetasDestino(const QString &nombre) const {
    namespace v = vocabulario;
    QList<QStringList> carpetas;
    const bool medico = nombre.contains(QLatin1String("MEDIC"));
    const bool educacional = nombre.contains(QLatin1String("PED")) || nombre.contains(QLatin1String("PLEDU"));
    if (medico)
        carpetas.append({v::carpetaMedic()});
    if (educacional)
        carpetas.append({v::carpetaPed()});
    if (!medico && !educacional) {
        // A missing code and an empty code differ: the first gives no destinations, the second
        // gives the region folders themselves.
        if (const std::optional<QString> codigo = codigoDirectorioRegional(nombre, m_controles.nominaAdicional)) {
            for (const QString &region : v::regiones())
                carpetas.append({region, *codigo});
        }
    }
    return carpetas;
}

SubidaResultados::Desenlace SubidaResultados::subirArchivoRegional(const QString &nombre) {
    // Reports one file without a destination, which matches the single unit recorrer counted for
    // it.
    const auto omitido = [&](const QString &motivo) {
        m_trabajo.beginFile(rutaLocal(nombre), {}, std::max<qint64>(tamano(nombre), 0), FileAction::Copy);
        m_trabajo.endFile(FileResult::Skipped, motivo);
    };
    try {
        if (detieneRegional(nombre)) {
            omitido(QStringLiteral("detiene la lista"));
            return Desenlace::Detener;
        }
        registrar(QStringLiteral("Subiendo Archivo: ") + nombre + QStringLiteral(" a las Regionales"));
        const QList<QStringList> carpetas = carpetasDestino(nombre);
        if (carpetas.isEmpty()) {
            omitido(QStringLiteral("sin código"));
            return Desenlace::Omitido;
        }
        // The outcome of the last destination that was tried decides the file's outcome. The file is
        // opened (and, when small, read) once for all its destinations.
        CopySource fuente(rutaLocal(nombre));
        // Stays unset while no destination folder could be reached, and that ends as an error.
        std::optional<bool> entregado;
        for (const QStringList &carpeta : carpetas) {
            // An unreachable folder does not overwrite an earlier result: true then unset stays
            // successful, while true then false ends as an error.
            if (const std::optional<bool> resultado = entregarEnCarpeta(nombre, carpeta, fuente))
                entregado = resultado;
        }
        return entregado.value_or(false) ? Desenlace::Exitoso : Desenlace::ConError;
    } catch (const std::exception &error) {
        registrar(QStringLiteral("Error al procesar el Archivo: ") + nombre + QStringLiteral(" a la regional"));
        registrar(messageOf(error));
        return Desenlace::ConError;
    }
}

// Empty when the folder cannot be reached or made; otherwise whether the file is in place there.
std::optional<bool> SubidaResultados::entregarEnCarpeta(const QString &nombre, const QStringList &carpeta,
                                                        CopySource &fuente) {
    QStringList componentes = carpeta;
    componentes.removeAll(QString()); // an empty code leaves the file in the region folder itself
    // One look-up in the folder tells the name the destination goes under, whether it exists, and
    // whether the folder made for an earlier file of the run is still there; else it is made.
    const QString clave = componentes.join(QLatin1Char('/'));
    // Empty when the folder has not been reached in this pass; the look-up is then skipped and the
    // folder is made below.
    QString destino = m_carpetas.value(clave);
    EntryLookup hallado;
    if (!destino.isEmpty())
        hallado = lookUpIgnoringCase(destino, nombre);
    if (!hallado.folderExists) {
        destino = makePathIgnoringCase(m_controles.directorioRegional, componentes);
        if (destino.isEmpty()) {
            // Drops the remembered path, which no longer leads to a folder.
            m_carpetas.remove(clave);
            const QString motivo =
                QStringLiteral("No es posible Acceder al Directorio ") + carpeta.join(QLatin1Char('/'));
            registrar(motivo);
            // The file is still reported to the job, since the totals counted this destination.
            m_trabajo.beginFile(rutaLocal(nombre), {}, std::max<qint64>(tamano(nombre), 0), FileAction::Copy);
            m_trabajo.endFile(FileResult::Failed, motivo);
            return std::nullopt;
        }
        m_carpetas.insert(clave, destino);
        hallado = lookUpIgnoringCase(destino, nombre);
    }
    // An existing entry keeps its own spelling: "NOMINA.LOG" arriving where "Nomina.log" lies is
    // directed at "Nomina.log", not at a second file that differs only in case.
    return copiarARegional(fuente, std::max<qint64>(tamano(nombre), 0),
                           destino + QLatin1Char('/') + hallado.entry.value_or(nombre), hallado.entry.has_value());
}

bool SubidaResultados::copiarARegional(CopySource &fuente, qint64 bytes, const QString &destino, bool existe) {
    const QString &origen = fuente.path();
    const QString rutas = citado(origen) + QStringLiteral(" en su destino ") + citado(destino) + QLatin1Char('.');
    // A file kept because overwriting is off counts as delivered: the job shows it as skipped, but
    // true makes it a success in the summary.
    if (existe && !m_controles.sobrescribir) {
        m_trabajo.beginFile(origen, destino, bytes, FileAction::Copy);
        m_trabajo.endFile(FileResult::Skipped, QStringLiteral("ya existe"));
        registrar(QStringLiteral("SUBIRREGIONAL\\COPIA>El archivo ") + citado(origen) +
                  QStringLiteral(" existe en destino ") + citado(destino) + QLatin1Char('.'));
        return true;
    }
    // Only Error means a failed copy here, and the remaining destinations are still tried. Another
    // std::exception goes up to subirArchivoRegional and ends the work on this file.
    try {
        // Replaced only by a complete copy, so a failed copy leaves the destination as it was.
        if (existe)
            copyFileReplacing(fuente, destino, m_trabajo);
        else
            copyFileExclusive(fuente, destino, m_trabajo);
    } catch (const Error &) {
        registrar(QStringLiteral("SUBIRREGIONAL\\COPIA>No se copió el Archivo ") + rutas);
        return false;
    }
    registrar(
        QStringLiteral("SUBIRREGIONAL\\COPIA>") +
        (existe ? QStringLiteral("Se ha sobreescrito el Archivo ") : QStringLiteral("Se ha copiado el Archivo ")) +
        rutas);
    return true;
}

// Follows the checks of subirArchivoFTP in order: stop, size, code. Sizes are read afresh for each
// preview.
void SubidaResultados::preverFTP(QList<EntradaVistaPrevia> &lista) const {
    m_tamanos.clear();
    for (const QString &nombre : archivosResultado(m_controles.directorioResultados, m_controles.mascara)) {
        const QString origen = rutaLocal(nombre);
        if (detieneFTP(nombre)) {
            lista.append({origen, {}, QStringLiteral("detiene la lista")});
            // Returns instead of continuing, because the run would not reach the files after this
            // one.
            return;
        }
        const std::optional<QString> codigo = codigoDirectorioFTP(nombre, m_controles.nominaAdicional);
        if (tamano(nombre) <= 0)
            lista.append({origen, {}, QStringLiteral("vacío")});
        else if (!codigo)
            lista.append({origen, {}, QStringLiteral("sin código")});
        else
            lista.append({origen,
                          raizFTP + *codigo + QLatin1Char('/') + carpetaResultadosFTP + QLatin1Char('/') + nombre,
                          QStringLiteral("aceptado")});
    }
}

void SubidaResultados::preverRegional(QList<EntradaVistaPrevia> &lista) const {
    m_tamanos.clear();
    for (const QString &nombre : archivosResultado(m_controles.directorioResultados, m_controles.mascara)) {
        const QString origen = rutaLocal(nombre);
        if (detieneRegional(nombre)) {
            lista.append({origen, {}, QStringLiteral("detiene la lista")});
            return;
        }
        const QList<QStringList> carpetas = carpetasDestino(nombre);
        if (carpetas.isEmpty())
            lista.append({origen, {}, QStringLiteral("sin código")});
        // Taken by value because the empty code is removed from it, as the delivery does.
        for (QStringList carpeta : carpetas) {
            carpeta.removeAll(QString());
            QString destino = m_controles.directorioRegional;
            // Only looks the path up, where the delivery would make the folders, so a preview
            // leaves the regional tree unchanged.
            for (const QString &componente : std::as_const(carpeta))
                destino = childPathIgnoringCase(destino, componente);
            const std::optional<QString> existente = existingEntryIgnoringCase(destino, nombre);
            const bool existe = existente.has_value();
            destino += QLatin1Char('/') + existente.value_or(nombre);
            // A new name is "aceptado"; an existing one is "reemplaza" with overwriting on and "ya
            // existe" with it off.
            lista.append({origen, destino,
                          !existe                    ? QStringLiteral("aceptado")
                          : m_controles.sobrescribir ? QStringLiteral("reemplaza")
                                                     : QStringLiteral("ya existe")});
        }
    }
}

QString SubidaResultados::rutaLocal(const QString &nombre) const {
    return rutaHija(m_controles.directorioResultados, nombre);
}

// The first answer is kept for the pass, so the totals and the per-file reports use the same size
// even if the file changes meanwhile.
qint64 SubidaResultados::tamano(const QString &nombre) const {
    const auto conocido = m_tamanos.constFind(nombre);
    if (conocido != m_tamanos.cend())
        return *conocido;
    const QFileInfo info(rutaLocal(nombre));
    // Keeps -1 for a missing file apart from 0 for an empty one, since detieneRegional stops the
    // list only at 0.
    const qint64 bytes = info.isFile() ? info.size() : -1;
    m_tamanos.insert(nombre, bytes);
    return bytes;
}

// Judges by the name alone; an empty file with a good name is skipped by the FTP upload, and the
// list goes on.
bool SubidaResultados::detieneFTP(const QString &nombre) {
    return formaNombreResultado(nombre) == FormaNombreResultado::Ninguna || nombre.size() < longitudMinimaFTP;
}

// Here an empty file does end the list, unlike in the FTP upload, while the length of the name
// plays no part.
bool SubidaResultados::detieneRegional(const QString &nombre) const {
    return tamano(nombre) == 0 || formaNombreResultado(nombre) == FormaNombreResultado::Ninguna;
}

void SubidaResultados::registrar(const QString &mensaje) {
    m_registro.append(mensaje);
}

} // namespace quenza::transfer
