#include "transfer/RetornoResultados.h"

#include "platform/Errors.h"
#include "platform/Prompts.h"
#include "transfer/ClienteFTP.h"
#include "platform/Shell.h"
#include "transfer/CopiaDobleCondicion.h"
#include "transfer/ControlesRetorno.h"
#include "transfer/OperationSinks.h"
#include "transfer/SubidaFTP.h"
#include "transfer/VocabularioDirectorios.h"

#include <QDir>
#include <QFileInfo>

namespace quenza::transfer {
namespace {

namespace v = vocabulario;

// The type folders in the order they are returned.
const QStringList &tiposEnOrden() {
    // Built on the first call and kept, so the returned reference stays valid for the whole run.
    static const QStringList tipos{v::carpetaTipo(QString()), v::carpetaTipo(QStringLiteral("PED")),
                                   v::carpetaTipo(QStringLiteral("MEDIC")), v::carpetaTipo(QStringLiteral("PIG"))};
    return tipos;
}

// The category folders in the order they are returned, with the substitutes' folder that
// classification never makes but a person may.
const QStringList &categoriasEnOrden() {
    // The dereferences need carpetaCategoria to hold a value for A, J and T; a letter without a
    // folder must not be added this way.
    static const QStringList categorias{*v::carpetaCategoria(u'A'), *v::carpetaCategoria(u'J'), v::carpetaSustitutos(),
                                        *v::carpetaCategoria(u'T')};
    return categorias;
}

// Changes only a to z and leaves other letters, such as é, as they are. It works on its own copy,
// so the caller's text is untouched.
QString mayusculasAscii(QString texto) {
    for (QChar &c : texto) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return texto;
}

// The search is case-sensitive and matches anywhere in the name, so callers pass an upper-cased
// name: "RESULTADOS VIEJOS" contains "RESULTADOS" and counts.
bool contieneAlguno(const QString &nombre, std::initializer_list<QStringView> partes) {
    return std::any_of(partes.begin(), partes.end(), [&](QStringView parte) { return nombre.contains(parte); });
}

// False for a missing path as well as for a plain file, so one test covers both before a folder is
// entered.
bool esCarpeta(const QString &ruta) {
    return QFileInfo(ruta).isDir();
}

// Puts the results list back where a step found it, however the step ends.
class RestaurarDirectorio final {
public:
    // Keeps a reference to the field, which must outlive the guard. The value to restore is given
    // separately, because it need not be what the field holds now.
    RestaurarDirectorio(QString &directorio, QString valor)
        : m_directorio(directorio)
        , m_valor(std::move(valor)) {}
    // Also runs while an exception unwinds the walk, so a failed upload cannot leave the field on
    // a subfolder.
    ~RestaurarDirectorio() { m_directorio = m_valor; }
    // A copy would write the field a second time, at a moment of its own, so copying is ruled out.
    RestaurarDirectorio(const RestaurarDirectorio &) = delete;
    RestaurarDirectorio &operator=(const RestaurarDirectorio &) = delete;

private:
    QString &m_directorio;
    QString m_valor;
};

// What a preview hands the return instead of the window and the FTP client: none of it is used.
class SinLog final : public LogSink {
public:
    void clear() override {}
    void append(const QString &) override {}
};

// Its calls throw instead of doing nothing, so a preview path that reached for the server would
// stop at once rather than pass unnoticed.
class SinFTP final : public ClienteFTP {
public:
    void changeDirectory(const QString &) override { sinUso(); }
    void changeDirectoryUp() override { sinUso(); }
    QStringList list() override {
        sinUso();
        return {};
    }
    void store(const QString &, const QString &, const AvanceEnvio &) override { sinUso(); }

private:
    [[noreturn]] static void sinUso() { throw Error(QStringLiteral("La vista previa no usa el servidor FTP.")); }
};

class SinVentana final : public VentanaRetorno {
public:
    void mostrarListadoFTP(const QStringList &) override {}
    void recargarEspejoFTP() override {}
};

} // namespace

// The controls come by value, so the directory changes of the walk stay in this copy. The list
// pointer must be set before retornar(), since subir() tests it to choose between listing and
// sending.
QList<EntradaVistaPrevia> RetornoResultados::vistaPrevia(ControlesRetorno controles) {
    SinLog registro;
    SinFTP ftp;
    SinVentana ventana;
    QList<EntradaVistaPrevia> lista;
    RetornoResultados retorno(controles, registro, registro, noJobReport(), ftp, ventana);
    retorno.m_vistaPrevia = &lista;
    retorno.retornar();
    return lista;
}

TipoDirectorio tipoDirectorio(const QString &directorio) {
    const QString ruta = directorio.endsWith(QLatin1Char('/')) ? directorio : directorio + QLatin1Char('/');
    if (!esCarpeta(ruta)) {
        prompts().messageBox(QStringLiteral("No existe el directorio:\n\n") + ruta, QStringLiteral("Error"),
                             PromptButton::Ok, PromptIcon::Error);
        return TipoDirectorio::Ninguno;
    }
    bool raiz = false;
    bool categorias = false;
    bool resultados = false;
    // Hidden and system entries count too; "." and ".." are left out.
    const QFileInfoList entradas =
        QDir(ruta).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The flags add up over all entries, so the order in which the entries come does not matter.
    for (const QFileInfo &entrada : entradas) {
        const QString nombre = mayusculasAscii(entrada.fileName().trimmed());
        if (entrada.isDir()) {
            raiz = raiz || contieneAlguno(nombre, {u"SERVICIOS MÉDICOS", u"DEDUCCIONES", u"PIGNORACIONES",
                                                   u"PLAN EDUCACIONAL", u"RESULTADOS"});
            categorias = categorias || contieneAlguno(nombre, {u"ACTIVOS", u"JUBILADOS", u"TEMPORALES", u"SUSTITUTOS"});
        } else {
            // The extension may stand anywhere in the name: "a.log.bak" becomes "A.LOG.BAK" and
            // marks a results folder.
            resultados = resultados || contieneAlguno(nombre, {u".LOG", u".ERR", u".NAP", u".INF"});
        }
    }
    // The highest level found wins. A directory with a folder "ACTIVOS" and a file "x.log" is a
    // category level, not a results folder.
    if (raiz)
        return TipoDirectorio::Clasificacion;
    if (categorias)
        return TipoDirectorio::SubdirectorioClasificacion;
    if (resultados)
        return TipoDirectorio::Resultados;
    return TipoDirectorio::Ninguno;
}

void teclaEnRegistroRetorno(int tecla, LogSink &memo) {
    if (tecla == Qt::Key_Delete)
        memo.clear();
}

// Keeps references, so the controls, job, FTP client and window must outlive this object. Both
// logs are taken through the job's buffer.
RetornoResultados::RetornoResultados(ControlesRetorno &controles, LogSink &registro, LogSink &memoClasificacion,
                                     JobReport &trabajo, ClienteFTP &ftp, VentanaRetorno &ventana)
    : m_controles(controles)
    , m_trabajo(trabajo)
    , m_registro(trabajo.buffered(registro))
    , m_memoClasificacion(trabajo.buffered(memoClasificacion))
    , m_ftp(ftp)
    , m_ventana(ventana) {}

void RetornoResultados::retornar() {
    // Cleaning drops a trailing slash, so "a/b/" becomes "a/b" and the paths joined below get a
    // single separator. The guard restores this cleaned form, not the text first given.
    const QString directorio = QDir::cleanPath(m_controles.directorioResultados);
    RestaurarDirectorio alTerminar(m_controles.directorioResultados, directorio);
    registrar(QStringLiteral("Iniciando Proceso de Retorno..."));
    switch (tipoDirectorio(directorio)) {
    case TipoDirectorio::SubdirectorioClasificacion:
        registrar(QStringLiteral("TIPO_DIRECTORIO: Subdirectorio de clasificación!"));
        for (const QString &categoria : categoriasEnOrden())
            pasoCategoria(directorio, QString(), categoria);
        break;
    case TipoDirectorio::Resultados:
        registrar(QStringLiteral("TIPO_DIRECTORIO: Directorio de resultados!"));
        subir(directorio);
        break;
    case TipoDirectorio::Clasificacion:
    case TipoDirectorio::Ninguno:
        registrar(QStringLiteral("TIPO_DIRECTORIO: Directorio de clasificación!"));
        retornarResultadosDeClasificacion(directorio);
        break;
    }
    registrar(QStringLiteral("Proceso de Retorno finalizado!"));
}

// The order is fixed: type folders, then the results folder, then the dual-condition file.
void RetornoResultados::retornarResultadosDeClasificacion(const QString &raiz) {
    for (const QString &tipo : tiposEnOrden())
        pasoTipo(raiz, tipo);
    registrar(QStringLiteral("Buscando Carpeta ") + raiz + QLatin1Char('/') + v::carpetaResultados());
    const QString resultados = childPathIgnoringCase(raiz, v::carpetaResultados());
    if (esCarpeta(resultados)) {
        // This guard ends with the block, so the field points at the root again before the
        // dual-condition copy below reads the controls.
        RestaurarDirectorio alTerminar(m_controles.directorioResultados, raiz);
        m_controles.directorioResultados = resultados;
        subir(v::carpetaResultados());
    } else {
        registrar(QStringLiteral("No existe la Carpeta RESULTADOS"));
    }
    // Tested even when the results folder is missing; the file is then not found and nothing is
    // copied.
    if (QFileInfo(childPathIgnoringCase(resultados, archivoDobleCondicion())).isFile()) {
        CopiaDobleCondicion copia(m_controles, m_registro, m_memoClasificacion, m_trabajo, m_ftp, m_ventana);
        // The preview leaves before the two copies, which would use the server and the regional
        // tree.
        if (m_vistaPrevia) {
            copia.prever(*m_vistaPrevia);
            return;
        }
        // If the FTP copy throws, the regional copy is not tried.
        copia.copiarPDCFTP();
        copia.copiarPDCRegionales(v::carpetaMedic(), m_controles.directorioRegional);
    }
}

void RetornoResultados::pasoTipo(const QString &raiz, const QString &tipo) {
    registrar(QStringLiteral("Procesando ") + raiz + QLatin1Char('/') + tipo);
    RestaurarDirectorio alTerminar(m_controles.directorioResultados, raiz);
    const QString carpeta = childPathIgnoringCase(raiz, tipo);
    if (!esCarpeta(carpeta)) {
        registrar(QStringLiteral("No existe el directorio ") + tipo);
        return;
    }
    // Set before the categories are walked, because pasoCategoria names this field in its log
    // line.
    m_controles.directorioResultados = carpeta;
    for (const QString &categoria : categoriasEnOrden())
        pasoCategoria(carpeta, tipo, categoria);
}

void RetornoResultados::pasoCategoria(const QString &carpetaTipo, const QString &tipo, const QString &categoria) {
    registrar(QStringLiteral("Procesando ") + m_controles.directorioResultados + QLatin1Char('/') + categoria);
    // Restores the type folder rather than the root, so the next category's log line shows the
    // right parent.
    RestaurarDirectorio alTerminar(m_controles.directorioResultados, carpetaTipo);
    const QString carpeta = childPathIgnoringCase(carpetaTipo, categoria);
    if (!esCarpeta(carpeta)) {
        registrar(QStringLiteral("No existe el directorio ") + categoria + QStringLiteral(" en ") + tipo);
        return;
    }
    m_controles.directorioResultados = carpeta;
    // With an empty type the label starts with the slash; it only serves the summary, since the
    // files are found through directorioResultados.
    subir(tipo + QLatin1Char('/') + categoria);
}

// A new SubidaResultados for each folder starts with empty size and folder caches. An exception
// that leaves subirFTP skips the regional delivery of this folder and ends the walk.
void RetornoResultados::subir(const QString &pStNomDir) {
    SubidaResultados subida(m_controles, m_registro, m_trabajo, m_ftp);
    if (m_vistaPrevia) {
        subida.preverFTP(*m_vistaPrevia);
        subida.preverRegional(*m_vistaPrevia);
        return;
    }
    subida.subirFTP(pStNomDir);
    subida.subirRegional(pStNomDir);
}

void RetornoResultados::registrar(const QString &mensaje) {
    m_registro.append(mensaje);
}

} // namespace quenza::transfer
