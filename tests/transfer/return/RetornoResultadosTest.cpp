// The return of results and the dual-condition staff copy, on temporary trees and a real FTP server.

#include "RetornoTestSupport.h"
#include "platform/Errors.h"
#include "support/ScriptedPrompts.h"
#include "transfer/CopiaDobleCondicion.h"
#include "transfer/RetornoResultados.h"

#include <QDir>

#include <gtest/gtest.h>

namespace quenza::transfer {
namespace {

using test::filesBelow;
using test::lineasCon;
using test::readFile;
using test::ScriptedPrompts;
using test::writeFile;

// The regions proper, without the shared MEDIC and PED folders, because only these receive a
// subfolder for each code.
const QStringList regiones{QStringLiteral("REGIONAL NORTE"), QStringLiteral("REGIONAL CENTRO"),
                           QStringLiteral("REGIONAL MAGDALENA MEDIO"), QStringLiteral("REGIONAL ORIENTE")};

// Describes a directory by the entries to create in it and the kind expected. The name also
// becomes the test's suffix, so it has to be unique and made of letters, digits or underscores.
struct CasoTipo {
    const char *nombre;
    QStringList carpetas;
    QStringList archivos;
    TipoDirectorio tipo;
};

void PrintTo(const CasoTipo &caso, std::ostream *os) {
    *os << caso.nombre;
}

class TipoDeDirectorio : public testing::TestWithParam<CasoTipo> {};

// Builds the entries in a fresh temporary directory, so the kind can only come from what the case
// lists. The files' content plays no part.
TEST_P(TipoDeDirectorio, IsDecidedFromTheEntriesNames) {
    QTemporaryDir carpeta;
    for (const QString &nombre : GetParam().carpetas)
        ASSERT_TRUE(QDir(carpeta.path()).mkpath(nombre));
    for (const QString &nombre : GetParam().archivos)
        writeFile(carpeta.filePath(nombre));
    EXPECT_EQ(tipoDirectorio(carpeta.path()), GetParam().tipo);
}

// Folders outrank files: "categoria" also holds A1.nap and is still a category level. A RESULTADOS
// folder in turn outranks a category folder, as "raiz" shows. Type names match inside a longer
// name and in any ASCII case, and blanks around a category name don't matter. A .nap entry counts
// only as a file, so the folder a.nap gives Ninguno.
INSTANTIATE_TEST_SUITE_P(
    Entradas, TipoDeDirectorio,
    testing::Values(
        CasoTipo{"raiz", {QStringLiteral("ACTIVOS"), QStringLiteral("RESULTADOS")}, {}, TipoDirectorio::Clasificacion},
        CasoTipo{"resultadosMinusculas", {QStringLiteral("Resultados")}, {}, TipoDirectorio::Clasificacion},
        CasoTipo{"tipoConTexto", {QStringLiteral("viejas deducciones")}, {}, TipoDirectorio::Clasificacion},
        CasoTipo{"categoria",
                 {QStringLiteral(" Temporales ")},
                 {QStringLiteral("A1.nap")},
                 TipoDirectorio::SubdirectorioClasificacion},
        CasoTipo{"resultados", {QStringLiteral("otra")}, {QStringLiteral("x.inf")}, TipoDirectorio::Resultados},
        // Only the letters a-z are upper-cased, as the names were compared.
        CasoTipo{"acentoMinuscula", {QStringLiteral("servicios médicos")}, {}, TipoDirectorio::Ninguno},
        CasoTipo{"carpetaNap", {QStringLiteral("a.nap")}, {}, TipoDirectorio::Ninguno},
        CasoTipo{"vacio", {}, {}, TipoDirectorio::Ninguno}),
    [](const testing::TestParamInfo<CasoTipo> &caso) { return std::string(caso.param.nombre); });

// A plain TEST can share the fixture's name because the parameterised cases are registered under
// the "Entradas/" prefix.
TEST(TipoDeDirectorio, AMissingDirectoryIsShownAndOfNoKind) {
    QTemporaryDir carpeta;
    ScriptedPrompts guion;
    guion.answerMessageBox(PromptButton::Ok, QStringLiteral("No existe el directorio:"));
    ScopedPrompts instalado(guion);
    EXPECT_EQ(tipoDirectorio(carpeta.filePath(QStringLiteral("no"))), TipoDirectorio::Ninguno);
    guion.expectUsedUp();
    ASSERT_EQ(guion.shown().size(), 1);
    // The path is shown with a closing slash that the caller did not pass: "no" is reported as
    // "no/".
    EXPECT_EQ(guion.shown().first().text,
              QStringLiteral("No existe el directorio:\n\n") + carpeta.filePath(QStringLiteral("no/")));
    EXPECT_EQ(guion.shown().first().caption, QStringLiteral("Error"));
    EXPECT_EQ(guion.shown().first().icon, PromptIcon::Error);
}

// A missing directory is of kind Ninguno, yet the run goes on down the classification path, so the
// log still names each type folder and reports it absent. The test has its own suite name because
// GoogleTest doesn't let TEST and TEST_F share one, and it needs no server.
TEST(RetornoSinDirectorio, AMissingDirectoryIsShownAndReturnedLikeAClassificationRoot) {
    QTemporaryDir carpeta;
    ControlesRetorno controles;
    controles.directorioResultados = carpeta.filePath(QStringLiteral("borrada"));
    controles.mascara = QStringLiteral("*.nap;*.err;*.log");
    test::RecordingLog registro;
    test::RecordingLog memoClasificacion;
    test::RecordingReport progreso;
    test::VentanaRegistrada ventana;
    ftp::FtpSession cerrada; // nothing is found, so nothing reaches the FTP client
    ClienteFTPDirecto sinConexion(cerrada);
    ScriptedPrompts guion;
    guion.answerMessageBox(PromptButton::Ok, QStringLiteral("No existe el directorio:"));
    ScopedPrompts instalado(guion);

    RetornoResultados(controles, registro, memoClasificacion, progreso, sinConexion, ventana).retornar();

    const QString raiz = controles.directorioResultados;
    QStringList esperado{QStringLiteral("Iniciando Proceso de Retorno..."),
                         QStringLiteral("TIPO_DIRECTORIO: Directorio de clasificación!")};
    // Each type adds two lines, the path tried and then the bare folder name that was not found.
    // The category level below is never reached, so no JUBILADOS or similar line appears.
    for (const char *tipo : {"DEDUCCIONES", "PLAN EDUCACIONAL", "SERVICIOS MÉDICOS", "PIGNORACIONES"}) {
        esperado += QStringLiteral("Procesando ") + raiz + QLatin1Char('/') + QString::fromUtf8(tipo);
        esperado += QStringLiteral("No existe el directorio ") + QString::fromUtf8(tipo);
    }
    // No dual-condition line follows the missing RESULTADOS folder: that copy is not attempted,
    // and the run goes straight to its closing line.
    esperado += QStringList{QStringLiteral("Buscando Carpeta ") + raiz + QStringLiteral("/RESULTADOS"),
                            QStringLiteral("No existe la Carpeta RESULTADOS"),
                            QStringLiteral("Proceso de Retorno finalizado!")};
    EXPECT_EQ(registro.lines, esperado);
    guion.expectUsedUp();
}

// Runs a whole return against a real FTP server and a temporary tree. The client, the log, the
// progress report and the window come from the base fixture; this one adds the controls, the
// classification memo and the prompts.
class Retorno : public test::ConServidorFTP {
protected:
    void SetUp() override {
        ConServidorFTP::SetUp();
        // A skip or a fatal failure inside the base SetUp only leaves that function, so it has to
        // be checked here before the server's paths are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // These are paths only. Each test creates the folders it needs, so a folder left out is a
        // missing one for the run.
        controles.directorioResultados = local(QStringLiteral("CLASIFICACION"));
        controles.directorioRegional = local(QStringLiteral("REGIONALES"));
        controles.mascara = QStringLiteral("*.nap;*.err;*.log");
    }

    // Each call builds a new RetornoResultados from the current controls, so a test can change the
    // mask and run again. The prompts are installed only while the run lasts.
    void retornar(ClienteFTP &con) {
        ScopedPrompts instalado(guion);
        RetornoResultados retorno(controles, registro, memoClasificacion, progreso, con, ventana);
        retorno.retornar();
    }
    void retornar() { retornar(cliente); }

    ControlesRetorno controles;
    test::RecordingLog memoClasificacion;
    ScriptedPrompts guion;
};

// Follows one file through a category folder, one through RESULTADOS and the dual-condition file
// to every place they should reach. The whole log is compared, so the order of the steps is
// checked along with their wording.
TEST_F(Retorno, AClassificationRootReturnsItsFoldersAndTheDualConditionFileReachesEveryDestination) {
    const QString raiz = controles.directorioResultados;
    const QString dobleCondicion = archivoDobleCondicion();
    writeFile(raiz + QStringLiteral("/DEDUCCIONES/ACTIVOS/A120524XXXX.nap"), "activos");
    writeFile(raiz + QStringLiteral("/Resultados/J120524XXSURGIR.nap"), "resultados");
    writeFile(raiz + QStringLiteral("/Resultados/") + dobleCondicion, "doble");
    // Only the shared folders are made beforehand. The region folders are created by the regional
    // copy of the ordinary files, and the dual-condition copy, which makes no folder itself, then
    // finds them; it has to come last for that reason.
    QDir().mkpath(controles.directorioRegional + QStringLiteral("/MEDIC"));
    QDir().mkpath(controles.directorioRegional + QStringLiteral("/PED"));
    crearDirectoriosFTP({QStringLiteral("XXXX"), QStringLiteral("XXSUR")});
    // The server folders and this list are separate inputs: ordinary uploads go by the code in the
    // file name, while the dual-condition copy walks this list.
    controles.directoriosFTP = QStringList{QStringLiteral("XXXX"), QStringLiteral("XXSUR")};

    retornar();

    // Both folders report one file although RESULTADOS holds two: the dual-condition file is not
    // counted there and shows up only in the copy lines near the end.
    const auto resumen = [](const QString &etiqueta, const QString &nombreCarpeta) -> QString {
        return etiqueta + QStringLiteral("> ") + nombreCarpeta +
               QStringLiteral(": Se han procesado 1 archivos, 1 exitosos, 0 omitidos y 0 con errores.");
    };
    const QString deducciones = raiz + QStringLiteral("/DEDUCCIONES");
    QStringList esperado{QStringLiteral("Iniciando Proceso de Retorno..."),
                         QStringLiteral("TIPO_DIRECTORIO: Directorio de clasificación!"),
                         QStringLiteral("Procesando ") + deducciones,
                         QStringLiteral("Procesando ") + deducciones + QStringLiteral("/ACTIVOS"),
                         QStringLiteral("Subiendo Archivo: A120524XXXX.nap al FTP"),
                         QStringLiteral("Archivo: A120524XXXX.nap subido al FTP (XXXX)"),
                         resumen(QStringLiteral("SUBIRFTP"), QStringLiteral("DEDUCCIONES/ACTIVOS"))};
    // These lines are taken from the log itself, so the comparison fixes their place but not their
    // full text or number. If there were none, both sides would still agree, which is why the
    // copies are counted separately below.
    esperado += lineasCon(registro.lines, QStringLiteral("A120524XXXX.nap a las Regionales"));
    esperado += lineasCon(registro.lines, QStringLiteral("A120524XXXX.nap' en su destino"));
    esperado += QStringList{resumen(QStringLiteral("SUBIRREGIONAL"), QStringLiteral("DEDUCCIONES/ACTIVOS")),
                            QStringLiteral("Procesando ") + deducciones + QStringLiteral("/JUBILADOS"),
                            QStringLiteral("No existe el directorio JUBILADOS en DEDUCCIONES"),
                            QStringLiteral("Procesando ") + deducciones + QStringLiteral("/SUSTITUTOS"),
                            QStringLiteral("No existe el directorio SUSTITUTOS en DEDUCCIONES"),
                            QStringLiteral("Procesando ") + deducciones + QStringLiteral("/TEMPORALES"),
                            QStringLiteral("No existe el directorio TEMPORALES en DEDUCCIONES")};
    for (const char *tipo : {"PLAN EDUCACIONAL", "SERVICIOS MÉDICOS", "PIGNORACIONES"}) {
        esperado += QStringLiteral("Procesando ") + raiz + QLatin1Char('/') + QString::fromUtf8(tipo);
        esperado += QStringLiteral("No existe el directorio ") + QString::fromUtf8(tipo);
    }
    // The log spells RESULTADOS in capitals although the folder on disk is "Resultados"; the
    // folder is found whatever its case.
    esperado += QStringList{QStringLiteral("Buscando Carpeta ") + raiz + QStringLiteral("/RESULTADOS"),
                            QStringLiteral("Subiendo Archivo: J120524XXSURGIR.nap al FTP"),
                            QStringLiteral("Archivo: J120524XXSURGIR.nap subido al FTP (XXSUR)"),
                            resumen(QStringLiteral("SUBIRFTP"), QStringLiteral("RESULTADOS"))};
    esperado += lineasCon(registro.lines, QStringLiteral("J120524XXSURGIR.nap a las Regionales"));
    esperado += lineasCon(registro.lines, QStringLiteral("J120524XXSURGIR.nap' en su destino"));
    esperado += QStringList{resumen(QStringLiteral("SUBIRREGIONAL"), QStringLiteral("RESULTADOS")),
                            QStringLiteral("Copiando Personal de Doble Condición en Directorio: XXXX"),
                            QStringLiteral("Copiando Personal de Doble Condición en Directorio: XXSUR"),
                            QStringLiteral("Proceso de Retorno finalizado!")};
    EXPECT_EQ(registro.lines, esperado);
    // Two ordinary files copied to four regions make eight lines. The dual-condition copies are
    // not logged under this label.
    EXPECT_EQ(lineasCon(registro.lines, QStringLiteral("SUBIRREGIONAL\\COPIA>Se ha copiado")).size(), 8);
    guion.expectUsedUp();

    // On the server each code has its own Resultados folder, and the dual-condition file lands
    // beside the results in both.
    EXPECT_EQ(filesBelow(ftp(QString())), (QStringList{QStringLiteral("XXSUR/Resultados/J120524XXSURGIR.nap"),
                                                       QStringLiteral("XXSUR/Resultados/") + dobleCondicion,
                                                       QStringLiteral("XXXX/Resultados/A120524XXXX.nap"),
                                                       QStringLiteral("XXXX/Resultados/") + dobleCondicion}));
    EXPECT_EQ(readFile(ftp(QStringLiteral("XXSUR/Resultados/") + dobleCondicion)), "doble");
    // The expected tree has 14 files: one in each of the two shared folders, and three in each of
    // the four regions.
    QStringList regional{QStringLiteral("MEDIC/") + dobleCondicion, QStringLiteral("PED/") + dobleCondicion};
    for (const QString &region : regiones) {
        regional += region + QLatin1Char('/') + dobleCondicion;
        regional += region + QStringLiteral("/XXSUR/J120524XXSURGIR.nap");
        regional += region + QStringLiteral("/XXXX/A120524XXXX.nap");
    }
    // The loop adds the regions in transfer order, NORTE before CENTRO, so the list is sorted to
    // match the sorted listing from disk.
    regional.sort();
    EXPECT_EQ(filesBelow(controles.directorioRegional), regional);
    EXPECT_TRUE(memoClasificacion.lines.isEmpty());

    // Three listings: each results folder, then the starting directory; then the mirror list.
    ASSERT_EQ(ventana.listados.size(), 3);
    EXPECT_TRUE(ventana.listados.at(0).contains(QStringLiteral("A120524XXXX.nap")));
    EXPECT_TRUE(ventana.listados.at(2).contains(QStringLiteral("XXSUR")));
    // The mirror list is reloaded once for the whole run, not once for each directory copied.
    EXPECT_EQ(ventana.recargasEspejo, 1);
    // Both directory controls must hold their starting values when the run ends, or the next run
    // would begin from another folder.
    EXPECT_EQ(controles.directorioResultados, raiz);
    EXPECT_EQ(controles.directorioRegional, local(QStringLiteral("REGIONALES")));
}

// Starts one level lower, inside a type folder. The dual-condition file belongs to the root's
// RESULTADOS folder, so this level neither looks for it nor logs it.
TEST_F(Retorno, ACategoryLevelReturnsItsCategoryFolders) {
    controles.directorioResultados = local(QStringLiteral("PLAN EDUCACIONAL"));
    const QString nivel = controles.directorioResultados;
    writeFile(nivel + QStringLiteral("/ACTIVOS/A120524XXXX.nap"), "a");
    writeFile(nivel + QStringLiteral("/Temporales/T120524XXXX.err"), "t");
    // directoriosFTP stays empty here and the uploads still arrive, since they depend only on the
    // folder existing on the server.
    crearDirectoriosFTP({QStringLiteral("XXXX")});

    retornar();

    EXPECT_EQ(registro.lines.at(1), QStringLiteral("TIPO_DIRECTORIO: Subdirectorio de clasificación!"));
    EXPECT_EQ(registro.lines.at(2), QStringLiteral("Procesando ") + nivel + QStringLiteral("/ACTIVOS"));
    // The line ends in a blank because the type name is empty at this level; from the root the
    // same message ends in DEDUCCIONES.
    EXPECT_TRUE(registro.lines.contains(QStringLiteral("No existe el directorio JUBILADOS en ")));
    EXPECT_TRUE(registro.lines.contains(QStringLiteral("No existe el directorio SUSTITUTOS en ")));
    // The empty type name also shows in the summaries: the label is "/ACTIVOS" here, against
    // "DEDUCCIONES/ACTIVOS" from the root. TEMPORALES is written in capitals though the folder is
    // "Temporales".
    for (const char *categoria : {"/ACTIVOS", "/TEMPORALES"}) {
        EXPECT_TRUE(registro.lines.contains(QStringLiteral("SUBIRFTP> %1: Se han procesado 1 archivos, 1 exitosos, 0 "
                                                           "omitidos y 0 con errores.")
                                                .arg(QLatin1String(categoria))));
    }
    EXPECT_TRUE(lineasCon(registro.lines, QStringLiteral("Doble Condición")).isEmpty());
    EXPECT_EQ(registro.lines.last(), QStringLiteral("Proceso de Retorno finalizado!"));
    EXPECT_EQ(filesBelow(ftp(QStringLiteral("XXXX/Resultados"))),
              (QStringList{QStringLiteral("A120524XXXX.nap"), QStringLiteral("T120524XXXX.err")}));
    EXPECT_EQ(controles.directorioResultados, nivel);
}

// The folder's name says nothing; the .nap and .INF files in it make it a results folder. The mask
// then decides which of them are returned.
TEST_F(Retorno, AResultsFolderReturnsItsFilesUnderTheMask) {
    controles.directorioResultados = local(QStringLiteral("salida"));
    const QString resultados = controles.directorioResultados;
    writeFile(resultados + QStringLiteral("/A120524XXXX.nap"), "a");
    writeFile(resultados + QStringLiteral("/WPZ_A120524XXXX.INF"), "inf"); // not under the default mask
    crearDirectoriosFTP({QStringLiteral("XXXX")});

    retornar();

    EXPECT_EQ(registro.lines.at(1), QStringLiteral("TIPO_DIRECTORIO: Directorio de resultados!"));
    // With neither a type nor a category, the summary is labelled with the full path.
    EXPECT_TRUE(registro.lines.contains(QStringLiteral("SUBIRREGIONAL> ") + resultados +
                                        QStringLiteral(": Se han procesado 1 archivos, 1 exitosos, 0 omitidos y 0 "
                                                       "con errores.")));
    EXPECT_EQ(filesBelow(ftp(QString())), QStringList{QStringLiteral("XXXX/Resultados/A120524XXXX.nap")});

    // After accumulation the .inf files are the ones returned.
    registro.lines.clear();
    // The pattern is in lower case and the file ends in .INF, so the mask has to match in any
    // case. The log was emptied first, so the line found below can only come from this second run.
    controles.mascara = QStringLiteral("*.inf");
    retornar();
    EXPECT_TRUE(registro.lines.contains(QStringLiteral("Archivo: WPZ_A120524XXXX.INF subido al FTP (XXXX)")));
}

// With a file to send, a closed session raises an Error that leaves retornar(), unlike the run on
// a missing directory, which never reaches the client.
TEST_F(Retorno, AnFtpClientThatIsNotOpenEndsTheRunWithoutClosingLineOrMessage) {
    writeFile(controles.directorioResultados + QStringLiteral("/DEDUCCIONES/ACTIVOS/A120524XXXX.nap"), "a");
    ftp::FtpSession cerrada;
    ClienteFTPDirecto sinConexion(cerrada);
    ScriptedPrompts sinMensajes;
    ScopedPrompts instalado(sinMensajes);
    // Built here and not through the fixture's helper, so that the prompts installed above stay in
    // place and the absence of a message can be checked on them.
    RetornoResultados retorno(controles, registro, memoClasificacion, progreso, sinConexion, ventana);

    EXPECT_THROW(retorno.retornar(), Error);

    EXPECT_TRUE(sinMensajes.shown().isEmpty());
    EXPECT_FALSE(registro.lines.contains(QStringLiteral("Proceso de Retorno finalizado!")));
    // The log stops at the category folder, before any "Subiendo Archivo" line, so the error comes
    // ahead of the first upload being announced.
    EXPECT_EQ(registro.lines.last(),
              QStringLiteral("Procesando ") + controles.directorioResultados + QStringLiteral("/DEDUCCIONES/ACTIVOS"));
    // The starting directory is in place even when the run ends by an exception.
    EXPECT_EQ(controles.directorioResultados, local(QStringLiteral("CLASIFICACION")));
}

// Exercises the dual-condition copy by itself, without the return that normally comes before it.
// Its SetUp puts the file in RESULTADOS, and each test decides which destinations exist.
class DobleCondicion : public test::ConServidorFTP {
protected:
    void SetUp() override {
        ConServidorFTP::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        controles.directorioResultados = local(QStringLiteral("CLASIFICACION"));
        controles.directorioRegional = local(QStringLiteral("REGIONALES"));
        writeFile(controles.directorioResultados + QStringLiteral("/RESULTADOS/") + archivoDobleCondicion(), "doble");
    }

    // Gives a new object for each call, so two copies in one test share only the fixture's
    // controls, logs and files, not state kept inside the object.
    CopiaDobleCondicion copia() {
        return CopiaDobleCondicion(controles, registro, memoClasificacion, progreso, cliente, ventana);
    }
    // One call starting at MEDIC is enough to reach PED and the regions too, as the tests below
    // show.
    void copiarARegionales() { copia().copiarPDCRegionales(QStringLiteral("MEDIC"), controles.directorioRegional); }
    QString regional(const QString &relativo) const {
        return controles.directorioRegional + QLatin1Char('/') + relativo;
    }

    ControlesRetorno controles;
    test::RecordingLog memoClasificacion;
};

// A region that doesn't exist is passed over without a word: three of the four are missing here,
// and the memo stays empty after the first copy.
TEST_F(DobleCondicion, ReachesTheSharedFoldersAndTheRegionsThatExistOncePerPhase) {
    for (const char *nombre : {"MEDIC", "PED", "REGIONAL CENTRO"})
        QDir().mkpath(regional(QString::fromUtf8(nombre)));

    copiarARegionales();
    EXPECT_EQ(filesBelow(controles.directorioRegional),
              (QStringList{QStringLiteral("MEDIC/") + archivoDobleCondicion(),
                           QStringLiteral("PED/") + archivoDobleCondicion(),
                           QStringLiteral("REGIONAL CENTRO/") + archivoDobleCondicion()}));
    EXPECT_TRUE(memoClasificacion.lines.isEmpty());
    EXPECT_EQ(controles.directorioRegional, local(QStringLiteral("REGIONALES")));

    copiarARegionales(); // every copy finds the file present
    // One message for each of the three files already present, in MEDIC, PED and REGIONAL CENTRO.
    // An existing file is a failed copy, not an overwrite.
    EXPECT_EQ(memoClasificacion.lines, QStringList(3, QStringLiteral("El Archivo no se puede copiar.")));
    EXPECT_EQ(readFile(regional(QStringLiteral("PED/") + archivoDobleCondicion())), "doble");
}

// Unlike a missing region, a missing shared folder is reported. PED gives the single message, and
// the copies to MEDIC and the two existing regions still go through.
TEST_F(DobleCondicion, AMissingSharedFolderFailsThatPhaseOnly) {
    for (const char *nombre : {"MEDIC", "REGIONAL NORTE", "REGIONAL ORIENTE"})
        QDir().mkpath(regional(QString::fromUtf8(nombre)));
    copiarARegionales();
    EXPECT_EQ(memoClasificacion.lines, QStringList{QStringLiteral("El Archivo no se puede copiar.")});
    EXPECT_EQ(filesBelow(controles.directorioRegional).size(), 3);
    EXPECT_FALSE(QFileInfo::exists(regional(QStringLiteral("PED")))); // no folder is made
}

// Takes the preconditions in turn. An empty directory list is only logged and the call returns,
// while a bad mirror path or a missing server folder throws.
TEST_F(DobleCondicion, TheFtpCopyNeedsKnownDirectoriesAValidMirrorAndEveryResultsFolder) {
    copia().copiarPDCFTP();
    EXPECT_EQ(registro.lines, QStringList{QStringLiteral("No existen Directorios en FTP. Puede no estar conectado.")});
    EXPECT_EQ(ventana.recargasEspejo, 0);

    controles.directoriosFTP = QStringList{QStringLiteral("NORTE"), QStringLiteral("SUR"), QStringLiteral("ESTE")};
    controles.rutaEspejo = local(QStringLiteral("no-existe"));
    // Caught by hand because the message is part of the check, which EXPECT_THROW would not show.
    try {
        copia().copiarPDCFTP();
        ADD_FAILURE() << "a missing mirror path was accepted";
    } catch (const Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("La Ruta no es válida."));
    }

    controles.rutaEspejo = local(QString());
    // The list is walked in order, NORTE, SUR, ESTE, and stops at the first folder missing. NORTE
    // keeps its copy, while ESTE gets none although its folder exists.
    crearDirectoriosFTP({QStringLiteral("NORTE"), QStringLiteral("ESTE")}); // SUR is missing
    EXPECT_THROW(copia().copiarPDCFTP(), Error);
    EXPECT_EQ(filesBelow(ftp(QString())), QStringList{QStringLiteral("NORTE/Resultados/") + archivoDobleCondicion()});
    // The mirror is reloaded only after every copy has succeeded, so a partial run leaves it as it
    // was.
    EXPECT_EQ(ventana.recargasEspejo, 0);
}

} // namespace
} // namespace quenza::transfer

namespace quenza::transfer {
namespace {

// The preview touches neither the server nor a file, and lists exactly where the run then puts
// each file, including the folders the run itself makes on the way.
TEST_F(Retorno, PreviewListsWhereTheRunThenPutsEachFile) {
    const QString raiz = controles.directorioResultados;
    writeFile(raiz + QStringLiteral("/DEDUCCIONES/ACTIVOS/A120524XXXX.nap"), "activos");
    writeFile(raiz + QStringLiteral("/Resultados/J120524XXSURGIR.nap"), "resultados");
    writeFile(raiz + QStringLiteral("/Resultados/") + archivoDobleCondicion(), "doble");
    // One destination is already taken, so the preview has a refusal to report as well as the
    // accepted copies.
    writeFile(controles.directorioRegional + QStringLiteral("/MEDIC/") + archivoDobleCondicion(), "ya estaba");
    QDir().mkpath(controles.directorioRegional + QStringLiteral("/PED"));
    crearDirectoriosFTP({QStringLiteral("XXXX"), QStringLiteral("XXSUR")});
    controles.directoriosFTP = QStringList{QStringLiteral("XXXX"), QStringLiteral("XXSUR")};
    // Both trees are recorded before the preview, which must leave them unchanged; the regional
    // list is needed again to work out the final tree.
    const QStringList regionalAntes = filesBelow(controles.directorioRegional);
    const QStringList ftpAntes = filesBelow(ftp(QString()));

    QList<EntradaVistaPrevia> vista;
    {
        ScopedPrompts instalado(guion);
        // The preview is static and takes only the controls, so it has no client through which to
        // reach the server.
        vista = RetornoResultados::vistaPrevia(controles);
    }

    EXPECT_EQ(filesBelow(controles.directorioRegional), regionalAntes);
    EXPECT_EQ(filesBelow(ftp(QString())), ftpAntes);
    QStringList regionalPrevisto;
    QStringList ftpPrevisto;
    for (const EntradaVistaPrevia &entrada : std::as_const(vista)) {
        // The one refused entry is the file already in MEDIC. It is left out of the forecast
        // because the earlier listing contains it, and adding it again would count it twice.
        if (entrada.motivo == u"ya existe") {
            EXPECT_EQ(entrada.destino,
                      controles.directorioRegional + QStringLiteral("/MEDIC/") + archivoDobleCondicion());
            continue;
        }
        ASSERT_EQ(entrada.motivo, QStringLiteral("aceptado")) << entrada.origen.toStdString();
        // Destinations are cut down to the form filesBelow gives. A regional path loses the root
        // and its slash, leaving for instance PED/ and the file name; a server path is cleaned and
        // loses a leading slash if it has one.
        if (entrada.destino.startsWith(controles.directorioRegional))
            regionalPrevisto.append(entrada.destino.mid(controles.directorioRegional.size() + 1));
        else
            ftpPrevisto.append(QDir::cleanPath(entrada.destino).mid(entrada.destino.startsWith(u'/') ? 1 : 0));
    }
    // The tree after the run is what was there before plus what was accepted. The server held
    // folders but no files, so its forecast needs no such addition.
    regionalPrevisto += regionalAntes;
    regionalPrevisto.sort();
    ftpPrevisto.sort();

    // The real run comes after the forecast is complete and uses the same controls, so any
    // difference below lies between the preview and the run.
    retornar();

    EXPECT_EQ(filesBelow(controles.directorioRegional), regionalPrevisto);
    EXPECT_EQ(filesBelow(ftp(QString())), ftpPrevisto);
}

} // namespace
} // namespace quenza::transfer
