/*
 * Walks the FTP mirror and the regional mirror, reads a date from the file names and copies the
 * files inside the chosen range into a tree of type and category folders. Both walks go through
 * clasificarDirectorio to clasificarArchivo, which either records a forecast through preverArchivo
 * or copies through archivar. The control record is input and output at once: prologoRango
 * rewrites its dates before leerRango reads them for the files, and the regional walk moves its
 * mirror path. An error in one file is logged and the walk goes on, while a bad range ends the
 * run.
 */
#include "transfer/Clasificacion.h"

#include "platform/Application.h"
#include "platform/DateTimeText.h"
#include "platform/Errors.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"
#include "transfer/ListadoDirectorio.h"
#include "transfer/OperationSinks.h"
#include "transfer/VocabularioDirectorios.h"

#include <QDir>

namespace quenza::transfer {

namespace voc = vocabulario;

QString mascaraClasificacion(bool encriptados) {
    return encriptados ? QStringLiteral("*.tea") : QStringLiteral("*.txt");
}

// Keeps references to the record and the job, so both must outlive the object. Memo lines go
// through the sink that the job's buffered() returns, not straight to `memo`.
Clasificacion::Clasificacion(ControlesClasificacion &controles, LogSink &memo, JobReport &trabajo)
    : m_controles(controles)
    , m_trabajo(trabajo)
    , m_memo(trabajo.buffered(memo)) {}

// FTP goes before the regional mirror, so where both hold a file for the same destination the FTP
// copy is the one that gets there first.
void Clasificacion::clasificar(const std::function<void()> &refrescarDestino) {
    m_memo.clear();
    if (m_controles.clasificarFtp)
        clasificarFTP();
    if (m_controles.clasificarRegionales)
        clasificarRegionales(voc::carpetaMedic(), m_controles.espejoRegional);
    m_memo.append(QStringLiteral("Proceso de Clasificación de Regionales Terminado"));
    if (refrescarDestino)
        refrescarDestino();
}

namespace {

// The memo of a preview: nothing is shown.
class SinMemo final : public LogSink {
public:
    void clear() override {}
    void append(const QString &) override {}
};

} // namespace

// Takes the record by value: the walks rewrite dates and the regional path, and those changes must
// stay out of the caller's controls.
QList<EntradaVistaPrevia> Clasificacion::vistaPrevia(ControlesClasificacion controles) {
    SinMemo memo;
    QList<EntradaVistaPrevia> lista;
    Clasificacion corrida(controles, memo, noJobReport());
    // Must be set before a walk starts, because this pointer alone makes clasificarArchivo
    // forecast instead of copying.
    corrida.m_vistaPrevia = &lista;
    if (controles.clasificarFtp)
        corrida.clasificarFTP();
    if (controles.clasificarRegionales)
        corrida.clasificarRegionales(voc::carpetaMedic(), controles.espejoRegional);
    return lista;
}

// The normalised texts are stored before the order is checked, so a reversed range raises its
// error with both dates already rewritten. Two equal dates are a valid range of one day.
void Clasificacion::prologoRango() {
    m_controles.fecha1 = dateToStr(strToDate(m_controles.fecha1));
    m_controles.fecha2 = dateToStr(strToDate(m_controles.fecha2));
    const Rango rango = leerRango();
    if (rango.desde > rango.hasta)
        throw Error(QStringLiteral("La Fecha 2 del Rango debe ser Mayor o Igual a la Fecha 1"));
}

Clasificacion::Rango Clasificacion::leerRango() const {
    return {strToDate(m_controles.fecha1), strToDate(m_controles.fecha2)};
}

void Clasificacion::clasificarFTP() {
    prologoRango();
    const QString raizFtp = QDir::cleanPath(m_controles.espejoFtp);
    const QStringList entradas = listadoDirectorio(raizFtp);
    // The walk goes from the last entry up and stops for good at the first entry whose name occurs
    // in the mirror's path; the path's own components always do, so they are never walked.
    for (qsizetype i = entradas.size() - 1; i >= 0; --i) {
        if (raizFtp.contains(entradas.at(i)))
            break;
        clasificarDirectorio(rutaHija(raizFtp, entradas.at(i)), false);
    }
    m_memo.append(QStringLiteral("Proceso de Clasificación de FTP Terminado"));
    m_memo.append(QString());
}

// Runs as a chain of calls: MEDIC, then PED, then the regions whose folders exist. The two common
// phases take the folders of the root whose name contains the phase name; a region phase takes the
// folders inside the region's own folder.
void Clasificacion::clasificarRegionales(const QString &lStDirectorio, const QString &lStDirOriginal) {
    prologoRango();
    // A copy is needed: the argument can be the record's espejoRegional itself, which later phases
    // overwrite, while the root must stay the same for the whole chain.
    const QString raizRegional = QDir::cleanPath(lStDirOriginal);
    const bool faseComun = lStDirectorio == voc::carpetaMedic() || lStDirectorio == voc::carpetaPed();
    QString fase = raizRegional;
    if (!faseComun) {
        fase = childPathIgnoringCase(raizRegional, lStDirectorio);
        m_controles.espejoRegional = fase;
    }

    const QStringList entradas = listadoDirectorio(fase);
    for (qsizetype i = entradas.size() - 1; i >= 0; --i) {
        const QString &entrada = entradas.at(i);
        // Unlike the FTP walk, a name that occurs in the path is only passed over and the walk
        // goes on.
        if (fase.contains(entrada) || (faseComun && !entrada.contains(lStDirectorio)))
            continue;
        clasificarDirectorio(rutaHija(fase, entrada), true);
    }

    if (lStDirectorio == voc::carpetaMedic()) {
        clasificarRegionales(voc::carpetaPed(), raizRegional);
        return;
    }
    // A name that is not among the regions gives -1, so the search below then starts at index 0.
    const qsizetype region = voc::regiones().indexOf(lStDirectorio);
    // The root is put back only after PED or the last region of the list. With regions A, B and C
    // where C has no folder, the path stays at B's folder; if C has one, it ends at the root.
    if (region == voc::regiones().size() - 1 || lStDirectorio == voc::carpetaPed())
        m_controles.espejoRegional = raizRegional;
    const QString siguiente = siguienteRegion(region + 1, raizRegional);
    if (!siguiente.isEmpty())
        clasificarRegionales(siguiente, raizRegional);
}

// The first region from index `desde` on whose folder exists under the regional root; empty when
// none does.
QString Clasificacion::siguienteRegion(qsizetype desde, const QString &raizRegional) const {
    for (qsizetype i = desde; i < voc::regiones().size(); ++i) {
        if (QFileInfo(childPathIgnoringCase(raizRegional, voc::regiones().at(i))).isDir())
            return voc::regiones().at(i);
    }
    return {};
}

// The totals grow folder by folder, each time before the folder's first file is handled, as the
// walk does not count the whole tree beforehand.
void Clasificacion::clasificarDirectorio(const QString &directorio, bool regional) {
    const QStringList archivos =
        archivosDirectorio(directorio, regional ? m_controles.mascaraRegional : m_controles.mascaraFtp);
    qint64 bytes = 0;
    for (const QString &archivo : archivos)
        bytes += QFileInfo(rutaHija(directorio, archivo)).size();
    m_trabajo.addToTotals(archivos.size(), bytes);
    for (const QString &archivo : archivos)
        clasificarArchivo(directorio, archivo, regional);
}

// The preview branch repeats the date rule of the run below it, so a change to one must be made in
// the other as well.
void Clasificacion::clasificarArchivo(const QString &directorio, const QString &nombre, bool regional) {
    m_memo.append(QStringLiteral("Analizando Archivo: ") + (regional ? rutaHija(directorio, nombre) : nombre));
    const QString origen = rutaHija(directorio, nombre);
    // A file not copied is still reported, with why, so the job's figures and journal cover it.
    const auto noCopiado = [&](FileResult resultado, const QString &motivo) {
        m_trabajo.beginFile(origen, {}, QFileInfo(origen).size());
        m_trabajo.endFile(resultado, motivo);
    };
    if (m_vistaPrevia) {
        // As the run reads it: an FTP file without a date counts as dated 01/01/1900.
        std::optional<QDate> fecha = tryStrToDate(voc::textoFechaArchivo(nombre));
        const bool sinFecha = !fecha;
        if (sinFecha && !regional)
            fecha = strToDate(QStringLiteral("01/01/1900"));
        const Rango rango = leerRango();
        if (!fecha || *fecha < rango.desde || *fecha > rango.hasta)
            m_vistaPrevia->append(
                {origen, {}, sinFecha ? QStringLiteral("fecha no válida") : QStringLiteral("fuera del rango")});
        else
            preverArchivo(directorio, nombre);
        return;
    }
    try {
        QDate fecha;
        // The strict reading raises an error for a regional name without a date; the catch below
        // then reports the file as failed, where an FTP file would go on with the 1900 date.
        if (regional) {
            fecha = strToDate(voc::textoFechaArchivo(nombre));
        } else if (const std::optional<QDate> leida = tryStrToDate(voc::textoFechaArchivo(nombre))) {
            fecha = *leida;
        } else {
            m_memo.append(QStringLiteral("Fecha de Archivo no Válida."));
            fecha = strToDate(QStringLiteral("01/01/1900"));
        }
        const Rango rango = leerRango();
        // Both ends belong to the range: from 1 to 31 March, a file of 31 March is accepted and
        // one of 1 April is skipped.
        if (fecha < rango.desde || fecha > rango.hasta) {
            m_memo.append(QStringLiteral("La Fecha del Archivo no coincide en el Rango."));
            noCopiado(FileResult::Skipped, QStringLiteral("fuera del rango"));
        } else {
            m_memo.append(QStringLiteral("Fecha del Archivo aceptada."));
            // No reason means that the copy was attempted, and copyFileExclusive does its own
            // reporting; calling noCopiado then would report the file twice.
            if (const std::optional<QString> motivo = archivar(directorio, nombre))
                noCopiado(FileResult::Failed, *motivo);
        }
    } catch (const std::exception &error) {
        // The box gets only the folder; the error text goes to the memo and to the job.
        prompts().messageBox(directorio, Application::instance().title(), PromptButton::Ok, PromptIcon::None);
        m_memo.append(QStringLiteral("Error en el Archivo. ") + messageOf(error));
        noCopiado(FileResult::Failed, messageOf(error));
    }
    m_memo.append(QStringLiteral("----------------------"));
    m_memo.append(QString());
}

// Follows archivar's path rules but only looks folders up. The symlink test is there because
// exists() follows links and is false for one whose target is gone, although the name is taken.
void Clasificacion::preverArchivo(const QString &directorio, const QString &nombre) {
    const QString origen = rutaHija(directorio, nombre);
    const std::optional<QString> categoria = voc::carpetaCategoria(nombre.at(0));
    if (!categoria) {
        m_vistaPrevia->append({origen, {}, QStringLiteral("sin categoría")});
        return;
    }
    // The folders as the run would find or make them, found regardless of letter case.
    const QString tipo = childPathIgnoringCase(m_controles.raiz, voc::carpetaTipo(voc::codigoTipo(nombre)));
    const QString destino = rutaHija(childPathIgnoringCase(tipo, *categoria), nombre);
    // A place an earlier file of this preview takes is taken when the run reaches this one.
    const bool existe =
        m_destinosPrevistos.contains(destino) || QFileInfo::exists(destino) || QFileInfo(destino).isSymLink();
    if (!existe)
        m_destinosPrevistos.insert(destino);
    m_vistaPrevia->append({origen, destino, existe ? QStringLiteral("ya existe") : QStringLiteral("aceptado")});
}

// Builds root/type/category/name, making the folders as needed. A returned text means no copy was
// tried, and the caller reports it as the reason.
std::optional<QString> Clasificacion::archivar(const QString &directorio, const QString &nombre) {
    const QString codigo = voc::codigoTipo(nombre);
    const QString tipo = voc::carpetaTipo(codigo);
    const bool deducciones = voc::esCarpetaDeducciones(tipo);
    const QString directorioTipo = makePathIgnoringCase(m_controles.raiz, {tipo});
    if (directorioTipo.isEmpty()) {
        // For a deductions folder the line ends in the bare type code, for others in the folder
        // name and a full stop.
        const QString linea =
            QStringLiteral("No se puede crear el Directorio de ") + (deducciones ? codigo : tipo + QLatin1Char('.'));
        m_memo.append(linea);
        return linea;
    }
    // The type folder stays even when the letter names no category.
    const std::optional<QString> categoria = voc::carpetaCategoria(nombre.at(0));
    if (!categoria)
        return QStringLiteral("sin categoría");
    const QString directorioCategoria = makePathIgnoringCase(directorioTipo, {*categoria});
    if (directorioCategoria.isEmpty()) {
        const QString linea = QStringLiteral("No se puede crear el Directorio de ") + *categoria +
                              QStringLiteral(" de ") + (deducciones ? codigo : tipo + QLatin1Char('.'));
        m_memo.append(linea);
        return linea;
    }
    try {
        // Reports the file itself: copied, or skipped when it is already there.
        copyFileExclusive(rutaHija(directorio, nombre), rutaHija(directorioCategoria, nombre), m_trabajo);
    } catch (const Error &) {
        // An Error from the copy costs one memo line and shows no box; other exceptions pass on to
        // clasificarArchivo, which shows one.
        m_memo.append(QStringLiteral("El Archivo no se puede copiar."));
    }
    return std::nullopt;
}

} // namespace quenza::transfer
