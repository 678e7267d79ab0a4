/*
 * Drives NavegacionFTP, which fills two list models, Transferencia and Retorno, keeps a list of
 * remote directories and writes its progress to a log. The tests of the fixture go through a
 * running service to an FTP server: conectar() loads the root into both models, and
 * CambiarDirectorio() then takes a view and a row and loads the path stored in that row. The
 * remaining tests use a stopped service or hand listing lines straight to ListarFTP() and
 * entradaDeListado(). Many checks compare log lines by position and count, so an added or
 * reordered message breaks them.
 */
#include "transfer/NavegacionFTP.h"

#include "OperationTestSupport.h"
#include "ServiceFixture.h"

#include <QAbstractItemModelTester>

#include <QIcon>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using quenza::transfer::ListadoFTP;
using quenza::transfer::NavegacionFTP;
using Vista = quenza::transfer::NavegacionFTP::Vista;
using namespace Qt::StringLiterals;

namespace {

using Entrada = ListadoFTP::Entrada;

QStringList captions(const ListadoFTP &modelo) {
    QStringList textos;
    for (const auto &entrada : modelo.entradas())
        textos.append(entrada.caption);
    return textos;
}

// Gives the first row with that caption, or -1 when there is none. CambiarDirectorio() treats -1
// as no row, so a wrong caption shows up as a view that did not change.
int filaDe(const ListadoFTP &modelo, const QString &caption) {
    const auto &entradas = modelo.entradas();
    for (int i = 0; i < entradas.size(); ++i) {
        if (entradas.at(i).caption == caption)
            return i;
    }
    return -1;
}

// Serves a small tree: the folders NORTE and SUR exist because files are written below them, and
// leeme.txt lies in the root.
class NavegacionConServicio : public quenza::test::FtpServiceTest {
protected:
    void SetUp() override {
        FtpServiceTest::SetUp();
        // A skip or a failed assertion in the base SetUp() returns from that function alone, so it
        // has to be asked for here before servers are started.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The tree is filled before startServers(), which serves it as it stands.
        serve(u"NORTE/ENERO/n1.txt"_s);
        serve(u"NORTE/resumen.txt"_s);
        serve(u"SUR/s1.txt"_s);
        serve(u"leeme.txt"_s);
        startServers();
    }

    // Declared before m_navegacion, which is built with it and logs to it: members are created in
    // this order and destroyed in reverse, so the log outlives its user.
    quenza::test::RecordingLog m_log;
    NavegacionFTP m_navegacion{m_log};
};

} // namespace

TEST_F(NavegacionConServicio, ConnectShowsTheRootListingInBothViewsAndListsItsDirectories) {
    // The tester follows the model's signals while conectar() fills it and aborts on an
    // inconsistent change, so it has to exist before the connection.
    QAbstractItemModelTester tester(&m_navegacion.modelo(Vista::Transferencia),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(m_navegacion.conectar(datos(), false)) << m_log.lines.join(u'\n').toStdString();

    // In the root a file carries its path too; in a subdirectory its subElemento is empty, as the
    // walk down the tree shows.
    const QList<Entrada> raiz = {{u"NORTE"_s, u"/NORTE"_s, ListadoFTP::ImagenDirectorio},
                                 {u"SUR"_s, u"/SUR"_s, ListadoFTP::ImagenDirectorio},
                                 {u"leeme.txt"_s, u"/leeme.txt"_s, ListadoFTP::ImagenArchivo}};
    EXPECT_EQ(m_navegacion.modelo(Vista::Transferencia).entradas(), raiz);
    EXPECT_EQ(m_navegacion.modelo(Vista::Retorno).entradas(), raiz);
    EXPECT_EQ(m_navegacion.ListaDirectoriosFTP(), QStringList({u"/NORTE"_s, u"/SUR"_s}));
    EXPECT_EQ(m_log.lines, QStringList({u"BTNCONECTAR - Iniciando conexión"_s,
                                        u"BTNCONECTAR - Verificando Servicio de Transferencia de Archivos..."_s,
                                        u"BTNCONECTAR - Servicio de Transferencia de Archivos OK..."_s,
                                        u"BTNCONECTAR - Conexión con Servidor FTP establecida OK"_s,
                                        u"BTNCONECTAR - Generando Estructura de Directorio Remoto"_s}));

    // The second call finds nothing connected and must leave the same state. Transferencia is
    // emptied, while Retorno and the directory list keep what they showed.
    m_navegacion.desconectar();
    m_navegacion.desconectar();
    EXPECT_TRUE(m_navegacion.modelo(Vista::Transferencia).entradas().isEmpty());
    EXPECT_EQ(m_navegacion.modelo(Vista::Retorno).entradas(), raiz);
    EXPECT_EQ(m_navegacion.ListaDirectoriosFTP().size(), 2) << "Desconectar keeps the directory list";
}

TEST_F(NavegacionConServicio, ConnectLogsTheStoredProxySettingsWhenTheProxyBoxHoldsText) {
    auto valores = datos();
    // Both values are emptied, so the expected log lines end right after their labels. The result
    // of conectar() is not looked at, just these two lines.
    valores.proxy = QString();
    valores.puertoProxy = QString();
    m_navegacion.conectar(valores, true);
    EXPECT_TRUE(m_log.lines.contains(u"BTNCONECTAR - FTP.Proxy.Host: "_s));
    EXPECT_TRUE(m_log.lines.contains(u"BTNCONECTAR - FTP.Proxy.Port: "_s));
}

TEST_F(NavegacionConServicio, DoubleClicksWalkDownAndBackUpTheTree) {
    ASSERT_TRUE(m_navegacion.conectar(datos(), false));
    ListadoFTP &vista = m_navegacion.modelo(Vista::Transferencia);

    m_navegacion.CambiarDirectorio(Vista::Transferencia, filaDe(vista, u"NORTE"_s), datos());
    // Below the root, row 0 is captioned with the current folder and holds the path of its parent,
    // so activating it goes up. The directory list is replaced by the subfolders of the folder now
    // shown.
    EXPECT_EQ(vista.entradas(), QList<Entrada>({{u"/NORTE"_s, u"/"_s, ListadoFTP::ImagenDirectorio},
                                                {u"ENERO"_s, u"/NORTE/ENERO"_s, ListadoFTP::ImagenDirectorio},
                                                {u"resumen.txt"_s, std::nullopt, ListadoFTP::ImagenArchivo}}));
    EXPECT_EQ(m_navegacion.ListaDirectoriosFTP(), QStringList({u"/NORTE/ENERO"_s}));

    m_navegacion.CambiarDirectorio(Vista::Transferencia, filaDe(vista, u"ENERO"_s), datos());
    EXPECT_EQ(vista.entradas(), QList<Entrada>({{u"/NORTE/ENERO"_s, u"/NORTE"_s, ListadoFTP::ImagenDirectorio},
                                                {u"n1.txt"_s, std::nullopt, ListadoFTP::ImagenArchivo}}));
    EXPECT_TRUE(m_navegacion.ListaDirectoriosFTP().isEmpty());

    m_navegacion.CambiarDirectorio(Vista::Transferencia, 0, datos()); // the parent entry: up to /NORTE
    EXPECT_EQ(captions(vista), QStringList({u"/NORTE"_s, u"ENERO"_s, u"resumen.txt"_s}));

    m_log.clear();
    // Row 0 now holds "/", and the root listing that comes back has no parent row.
    m_navegacion.CambiarDirectorio(Vista::Transferencia, 0, datos()); // up to the root
    EXPECT_EQ(captions(vista), QStringList({u"NORTE"_s, u"SUR"_s, u"leeme.txt"_s}));
    EXPECT_EQ(m_navegacion.ListaDirectoriosFTP(), QStringList({u"/NORTE"_s, u"/SUR"_s}));
    // Changing directory checks the service first, but without the line that announces a
    // connection. The third line is "FTP SERVER-CHANGEDIR.." followed directly by the path "/".
    EXPECT_EQ(m_log.lines, QStringList({u"BTNCONECTAR - Verificando Servicio de Transferencia de Archivos..."_s,
                                        u"BTNCONECTAR - Servicio de Transferencia de Archivos OK..."_s,
                                        u"FTP SERVER-CHANGEDIR../"_s, u"FTP SERVER-CHANGEDIR OK...."_s}));
}

TEST_F(NavegacionConServicio, DoubleClickOnNothingOrOnASubdirectoryFileLogsTheErrorAndKeepsTheView) {
    ASSERT_TRUE(m_navegacion.conectar(datos(), false));
    ListadoFTP &vista = m_navegacion.modelo(Vista::Transferencia);
    m_navegacion.CambiarDirectorio(Vista::Transferencia, filaDe(vista, u"NORTE"_s), datos());
    // A copy, since the model may be refilled by the calls that follow.
    const auto antes = vista.entradas();

    // Both rows are worked out before the loop starts, while the view shows /NORTE. The file there
    // has no subElemento, so it offers no path to change to, just like row -1.
    for (const int fila : {-1, filaDe(vista, u"resumen.txt"_s)}) {
        m_log.clear();
        m_navegacion.CambiarDirectorio(Vista::Transferencia, fila, datos());
        // Two lines come from the service check and the third is the error, which must not look
        // like a message of the directory change.
        ASSERT_EQ(m_log.lines.size(), 3) << m_log.lines.join(u'\n').toStdString();
        EXPECT_FALSE(m_log.lines.last().startsWith(u"FTP SERVER"_s)) << m_log.lines.last().toStdString();
        EXPECT_EQ(vista.entradas(), antes);
    }
}

TEST_F(NavegacionConServicio, ConnectToAnFtpServerThatDoesNotAnswerLogsWhyAndNoSuccess) {
    quenza::transfer::DatosServicioFTP valores = datos();
    // Just the FTP port is wrong while the service itself runs, so the service check still
    // succeeds and the failure comes one step later, as the fourth line.
    valores.puerto = QString::number(QUrl(quenza::test::stoppedServiceUrl()).port()); // nobody listens there
    EXPECT_FALSE(m_navegacion.conectar(valores, false));
    ASSERT_EQ(m_log.lines.size(), 4) << m_log.lines.join(u'\n').toStdString();
    EXPECT_EQ(m_log.lines.at(2), u"BTNCONECTAR - Servicio de Transferencia de Archivos OK..."_s);
    const QString motivo = u"BTNCONECTAR - No fue posible conectar con el Servidor FTP: "_s;
    EXPECT_TRUE(m_log.lines.at(3).startsWith(motivo)) << m_log.lines.at(3).toStdString();
    EXPECT_GT(m_log.lines.at(3).size(), motivo.size()) << "the service's reason follows";
}

TEST_F(NavegacionConServicio, RefusedListingLeavesTheViewsAsTheyWere) {
    ASSERT_TRUE(m_navegacion.conectar(datos(), false));
    // Builds a line in the fixed layout: "d", 48 blanks and then the name. This gives a folder row
    // that the real server does not have, at row 1 behind the parent row.
    m_navegacion.ListarFTP({u"d%1NO_EXISTE"_s.arg(QString(48, u' '))}, true, u"/"_s);
    const auto antes = m_navegacion.modelo(Vista::Retorno).entradas();
    m_log.clear();
    // The listed folder's path, which the FTP server does not know.
    m_navegacion.CambiarDirectorio(Vista::Retorno, 1, datos());
    // The refusal is logged with the server's reason, never as a success.
    ASSERT_EQ(m_log.lines.size(), 4) << m_log.lines.join(u'\n').toStdString();
    // The path logged is the one stored in the row, which is there because folder rows carry a
    // path.
    EXPECT_EQ(m_log.lines.at(2), u"FTP SERVER-CHANGEDIR.."_s + antes.at(1).subElemento.value());
    EXPECT_TRUE(m_log.lines.at(3).startsWith(u"FTP SERVER-CHANGEDIR.. Error: "_s)) << m_log.lines.at(3).toStdString();
    // 550 is the FTP reply for a file or folder that is unavailable, so the server's own answer
    // has to reach the log.
    EXPECT_TRUE(m_log.lines.at(3).contains(u"550"_s)) << m_log.lines.at(3).toStdString();
    EXPECT_EQ(m_navegacion.modelo(Vista::Retorno).entradas(), antes);
}

TEST(NavegacionSinServicio, ConnectWithTheServiceStoppedWritesThreeLines) {
    quenza::test::RecordingLog log;
    NavegacionFTP navegacion(log);
    quenza::transfer::DatosServicioFTP valores;
    // The service address is enough here: the run ends at the service check, before any FTP value
    // matters.
    valores.urlServicio = quenza::test::stoppedServiceUrl();
    EXPECT_FALSE(navegacion.conectar(valores, false));
    ASSERT_EQ(log.lines.size(), 3) << log.lines.join(u'\n').toStdString();
    EXPECT_EQ(log.lines.at(0), u"BTNCONECTAR - Iniciando conexión"_s);
    EXPECT_EQ(log.lines.at(1), u"BTNCONECTAR - Verificando Servicio de Transferencia de Archivos..."_s);
    const QString problemas = u"BTNCONECTAR - Problemas verificando Servicio de Transferencia de Archivos..."_s;
    EXPECT_TRUE(log.lines.at(2).startsWith(problemas));
    EXPECT_GT(log.lines.at(2).size(), problemas.size()) << "the transport's reason follows";

    log.clear();
    valores.urlServicio.clear();
    navegacion.CambiarDirectorio(Vista::Transferencia, 0, valores);
    // CambiarDirectorio() closes with its own wording here, not the one conectar() uses, and adds
    // no reason after it.
    EXPECT_EQ(log.lines, QStringList({u"BTNCONECTAR - Verificando Servicio de Transferencia de Archivos..."_s,
                                      u"BTNCONECTAR - Servicio de Transferencia de Archivos no disponible..."_s}));
}

TEST(NavegacionSinServicio, ListingLinesShowFoldersFirstByTheirPathsAndFilesAfter) {
    quenza::test::RecordingLog log;
    NavegacionFTP navegacion(log);
    const QString relleno(48, u' ');
    const QString dirA = u"d"_s + relleno + u"ALFA"_s;
    const QString archivo = u"-"_s + relleno + u"nomina.txt"_s;
    const QString unix = u"drwxr-xr-x    2 ftp      ftp          4096 Dec 20 02:02 CEN02"_s;
    const QString corta = u"-rw short"_s;
    // The file stands before the folders on purpose, and the short and the empty line must be
    // dropped without disturbing the rest.
    const QStringList lista = {archivo, dirA, corta, QString(), unix};

    navegacion.ListarFTP(lista, true, u"/RESULTADOS"_s);
    EXPECT_EQ(navegacion.ListaDirectoriosFTP(), QStringList({u"ALFA"_s, u"CEN02"_s}));
    // For "/RESULTADOS" the first row leads to its parent "/". Folders keep the order of the
    // lines, and a file gets ImagenArchivoListado, where listings from the service use
    // ImagenArchivo.
    const QList<Entrada> esperado = {
        {u".."_s, u"/"_s, ListadoFTP::ImagenDirectorio},
        {u"ALFA"_s, u"/RESULTADOS/ALFA"_s, ListadoFTP::ImagenDirectorio},
        {u"CEN02"_s, u"/RESULTADOS/CEN02"_s, ListadoFTP::ImagenDirectorio},
        {u"nomina.txt"_s, std::nullopt, ListadoFTP::ImagenArchivoListado},
    };
    EXPECT_EQ(navegacion.modelo(Vista::Transferencia).entradas(), esperado);
    EXPECT_EQ(navegacion.modelo(Vista::Retorno).entradas(), esperado);
    // The view draws each entry's picture: folders and files look different.
    const ListadoFTP &modelo = navegacion.modelo(Vista::Retorno);
    // QIcon has no equality operator, so the icon is rendered at 16 pixels and compared as an
    // image.
    const auto imagen = [&modelo](int fila) {
        return modelo.index(fila).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    };
    EXPECT_FALSE(imagen(1).isNull());
    EXPECT_FALSE(imagen(3).isNull());
    EXPECT_NE(imagen(1), imagen(3));
    EXPECT_EQ(imagen(1), imagen(0));

    // The first 49 characters of dirA are the "d" and the blanks, so this is the same line with
    // another name. With false the views are replaced but the directory list is not.
    navegacion.ListarFTP({dirA.left(49) + u"GAMMA"_s}, false, u"/"_s);
    EXPECT_EQ(captions(navegacion.modelo(Vista::Retorno)), QStringList({u".."_s, u"GAMMA"_s}));
    // Below "/" the path is joined without doubling the slash.
    EXPECT_EQ(navegacion.modelo(Vista::Retorno).entradas().at(1).subElemento, u"/GAMMA"_s);
    EXPECT_EQ(navegacion.ListaDirectoriosFTP(), QStringList({u"ALFA"_s, u"CEN02"_s})) << "kept without Actualiza";
}

TEST(NavegacionSinServicio, AListingLineGivesItsNameByItsFields) {
    // What the window takes from an entry: its name and whether it is a folder.
    using Leido = std::optional<std::pair<QString, bool>>;
    // Reduces an entry to the pair compared below; a line that is no entry stays nullopt, which
    // differs from an entry with an empty name.
    const auto leer = [](const QString &linea) -> Leido {
        const std::optional<quenza::ftp::FtpEntry> entrada = quenza::transfer::entradaDeListado(linea);
        return entrada ? Leido({entrada->name, entrada->isDirectory}) : std::nullopt;
    };
    struct Caso {
        const char *linea;
        Leido leido;
    };
    // Covers Unix and Windows style lines. A name with blanks, "nota de pago.txt", has to come
    // back whole, and "..", the total line and lines too short to hold the fields give no entry.
    const Caso casos[] = {
        // Common servers do not put the name at position 50: it is read from the fields.
        {"drwxr-xr-x    2 ftp      ftp          4096 Dec 20 02:02 CEN02", std::pair(u"CEN02"_s, true)},
        {"-rw-r--r--    1 ftp      ftp            12 Dec 20 02:02 A122026MEDIC_1.nap",
         std::pair(u"A122026MEDIC_1.nap"_s, false)},
        {"12-20-26  02:02AM       <DIR>          MAG03", std::pair(u"MAG03"_s, true)},
        {"12-20-26  02:02AM                  340 nota de pago.txt", std::pair(u"nota de pago.txt"_s, false)},
        {"drwxr-xr-x    2 ftp      ftp          4096 Dec 20 02:02 ..", std::nullopt},
        {"total 12", std::nullopt},
        {"-rw short", std::nullopt},
        {"", std::nullopt},
    };
    for (const Caso &caso : casos)
        EXPECT_EQ(leer(QString::fromUtf8(caso.linea)), caso.leido) << caso.linea;
    // The fixed layout, where a line really is in it.
    EXPECT_EQ(leer(u"d"_s + QString(48, u' ') + u"NORTE"_s), Leido(std::pair(u"NORTE"_s, true)));
}
