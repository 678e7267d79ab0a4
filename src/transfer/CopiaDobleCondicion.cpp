/*
 * Distributes one fixed file from the "Resultados" folder of the results directory to the listed
 * FTP directories and to folders of a regional tree. copiarPDCFTP uploads it, copiarPDCRegionales
 * copies it phase by phase in the order siguienteFase gives, and prever lists the targets of both
 * without copying. They share the controls record, whose directorioRegional moves during the
 * regional copy and is put back to the root after the last phase.
 */
#include "transfer/CopiaDobleCondicion.h"

#include "platform/Errors.h"
#include "platform/Shell.h"
#include "transfer/ClienteFTP.h"
#include "transfer/ControlesRetorno.h"
#include "transfer/OperationSinks.h"
#include "transfer/VocabularioDirectorios.h"

#include <QFileInfo>

namespace quenza::transfer {
namespace {

// Names both the remote folder inside each FTP directory and the local folder that holds the
// source file.
const QString carpetaResultadosFTP = QStringLiteral("Resultados");

bool esRegion(const QString &fase) {
    return vocabulario::regiones().contains(fase);
}

} // namespace

const QString &archivoDobleCondicion() {
    static const QString name = QStringLiteral("WPZ_PERSONAL DE DOBLE CONDICIÓN.INF");
    return name;
}

// Everything is held by reference, so the arguments must outlive this object. Log lines go through
// the sinks that trabajo.buffered returns, not straight to the two given.
CopiaDobleCondicion::CopiaDobleCondicion(ControlesRetorno &controles, LogSink &registro, LogSink &memoClasificacion,
                                         JobReport &trabajo, ClienteFTP &ftp, VentanaRetorno &ventana)
    : m_controles(controles)
    , m_registro(trabajo.buffered(registro))
    , m_memoClasificacion(trabajo.buffered(memoClasificacion))
    , m_trabajo(trabajo)
    , m_ftp(ftp)
    , m_ventana(ventana) {}

void CopiaDobleCondicion::copiarPDCFTP() {
    // An empty mirror path is let through; a non-empty one that is no directory ends the run
    // before anything is uploaded.
    if (!m_controles.rutaEspejo.isEmpty() && !QFileInfo(m_controles.rutaEspejo).isDir())
        throw Error(QStringLiteral("La Ruta no es válida."));
    if (m_controles.directoriosFTP.isEmpty()) {
        m_registro.append(QStringLiteral("No existen Directorios en FTP. Puede no estar conectado."));
        return;
    }
    const QString origen = archivoOrigen();
    const QString nombreRemoto = QFileInfo(origen).fileName();
    for (const QString &directorio : std::as_const(m_controles.directoriosFTP)) {
        // The two steps down are undone by the two changeDirectoryUp calls below, so that the next
        // relative name starts from the same remote directory.
        m_ftp.changeDirectory(directorio);
        m_ftp.changeDirectory(carpetaResultadosFTP);
        listarYMostrar();
        m_registro.append(QStringLiteral("Copiando Personal de Doble Condición en Directorio: ") + directorio);
        const qint64 tamano = QFileInfo(origen).size();
        m_trabajo.beginFile(origen,
                            directorio + QLatin1Char('/') + carpetaResultadosFTP + QLatin1Char('/') + nombreRemoto,
                            tamano, FileAction::Upload);
        // No progress function is passed, so the whole size is reported at once after store
        // returns; when store throws, neither addBytes nor endFile runs.
        m_ftp.store(origen, nombreRemoto);
        m_trabajo.addBytes(tamano);
        m_trabajo.endFile(FileResult::Done);
        m_ftp.changeDirectoryUp();
        m_ftp.changeDirectoryUp();
    }
    listarYMostrar();
    m_ventana.recargarEspejoFTP();
}

void CopiaDobleCondicion::copiarPDCRegionales(const QString &lStDirectorio, const QString &lStDirOriginal) {
    // A copy: the caller may pass the regional list's own directory, which the phases move.
    const QString raiz = lStDirOriginal;
    const QString origen = archivoOrigen();
    // Starting at carpetaMedic runs that folder, carpetaPed and then the regions that exist;
    // starting at a region leaves out those before it, and an empty start copies nothing. The next
    // phase is looked up from raiz because directorioRegional moves.
    for (QString fase = lStDirectorio; !fase.isEmpty(); fase = siguienteFase(fase, raiz)) {
        QString carpeta;
        if (esRegion(fase)) {
            m_controles.directorioRegional = childPathIgnoringCase(raiz, fase);
            carpeta = m_controles.directorioRegional;
        } else {
            // From carpetaMedic on, these folders come before the first region, so they resolve
            // against directorioRegional as it stood on entry.
            carpeta = childPathIgnoringCase(m_controles.directorioRegional, fase);
        }
        try {
            copyFileExclusive(origen, childPathIgnoringCase(carpeta, archivoDobleCondicion()), m_trabajo);
        } catch (const Error &) {
            // A folder that refuses the file costs one log line, and the remaining phases still
            // run.
            m_memoClasificacion.append(QStringLiteral("El Archivo no se puede copiar."));
        }
    }
    // Also when the last region folder is missing: the next return must find the regional root
    // here, not a region folder.
    m_controles.directorioRegional = raiz;
}

// Appends to lista and needs directorioRegional to hold the regional root. FTP targets are entered
// as accepted without asking the server.
void CopiaDobleCondicion::prever(QList<EntradaVistaPrevia> &lista) const {
    const QString origen = archivoOrigen();
    const QString nombre = QFileInfo(origen).fileName();
    for (const QString &directorio : std::as_const(m_controles.directoriosFTP))
        lista.append({origen, directorio + QLatin1Char('/') + carpetaResultadosFTP + QLatin1Char('/') + nombre,
                      QStringLiteral("aceptado")});
    // A folder the earlier steps of the same run would make counts as there.
    const auto existira = [&](const QString &carpeta) {
        return QFileInfo(carpeta).isDir() ||
               std::any_of(lista.cbegin(), lista.cend(), [&](const EntradaVistaPrevia &entrada) {
                   // The added slash keeps a sibling from matching: an entry under "/r/AB/" does
                   // not make "/r/A" count as there.
                   return entrada.destino.startsWith(carpeta + QLatin1Char('/'));
               });
    };
    const QString raiz = m_controles.directorioRegional;
    // These two are listed even when their folder is missing and then say so; a missing region is
    // left out, just as siguienteFase skips it.
    QStringList fases{vocabulario::carpetaMedic(), vocabulario::carpetaPed()};
    for (const QString &region : vocabulario::regiones()) {
        if (existira(childPathIgnoringCase(raiz, region)))
            fases.append(region);
    }
    for (const QString &fase : std::as_const(fases)) {
        const QString carpeta = childPathIgnoringCase(raiz, fase);
        const QString destino = childPathIgnoringCase(carpeta, archivoDobleCondicion());
        const QFileInfo info(destino);
        // The missing folder is tested first. exists() follows links and is false for a dangling
        // one, hence the separate isSymLink.
        lista.append({origen, destino,
                      !existira(carpeta)                  ? QStringLiteral("no existe la carpeta")
                      : info.exists() || info.isSymLink() ? QStringLiteral("ya existe")
                                                          : QStringLiteral("aceptado")});
    }
}

QString CopiaDobleCondicion::siguienteFase(const QString &fase, const QString &raiz) const {
    namespace v = vocabulario;
    if (fase == v::carpetaMedic())
        return v::carpetaPed();
    // For a name outside the list indexOf gives -1, so the search starts at 0; for the region at
    // index 2 it starts at 3.
    const QStringList &regiones = v::regiones();
    // After "PED" the regions start from the first; after a region, from the next one.
    for (qsizetype i = regiones.indexOf(fase) + 1; i < regiones.size(); ++i) {
        if (QFileInfo(childPathIgnoringCase(raiz, regiones.at(i))).isDir())
            return regiones.at(i);
    }
    // Empty text is what ends the loop in copiarPDCRegionales.
    return {};
}

// Only builds the path from the current results directory; a missing file shows up when the copy
// or upload is tried.
QString CopiaDobleCondicion::archivoOrigen() const {
    const QString resultados = childPathIgnoringCase(m_controles.directorioResultados, carpetaResultadosFTP);
    return childPathIgnoringCase(resultados, archivoDobleCondicion());
}

void CopiaDobleCondicion::listarYMostrar() {
    QStringList lineas;
    try {
        lineas = m_ftp.list();
    } catch (const std::exception &) {
        lineas = m_ftp.list(); // one more try; a second failure ends the distribution
    }
    m_ventana.mostrarListadoFTP(lineas);
}

} // namespace quenza::transfer
