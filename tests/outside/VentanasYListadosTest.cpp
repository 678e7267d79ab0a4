// The windows that list files (the previews and the transfer journal) open once each, and the FTP
// listing tells which remote names it could not show.

#include "VentanaEnHost.h"

#include "ServiceFixture.h"
#include "support/ftp/FtpTestServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTreeView>

namespace quenza::test {
namespace {

// The visible top-level windows of that objectName.
QList<QWidget *> abiertas(const QString &nombre) {
    // Asks Qt afresh on each call, so repeated calls see windows appear and go. The isVisible()
    // test leaves out a window that was closed but still exists as an object.
    QList<QWidget *> ventanas;
    for (QWidget *ventana : QApplication::topLevelWidgets())
        if (ventana->objectName() == nombre && ventana->isVisible())
            ventanas.append(ventana);
    return ventanas;
}

// One row of the parameterised test: the window's objectName and the clicks that open it from the
// module's window.
struct VentanaDeArchivos {
    // Ends up in the test name, so it may hold only ASCII letters, digits and underscores, as
    // GoogleTest requires.
    const char *nombre;
    QString objeto;
    std::function<void(QWidget &ventana)> abrir;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; without it a failing row is printed as raw bytes.
void PrintTo(const VentanaDeArchivos &fila, std::ostream *out) {
    *out << fila.nombre;
}

// VentanaEnHost already brings testing::Test, so only the parameter interface is added;
// TestWithParam would bring a second Test base.
class UnaVentanaPorClase : public VentanaEnHost, public ::testing::WithParamInterface<VentanaDeArchivos> {};

// A second click brings the open window to the front instead of opening another; Escape and
// "Cerrar" close it.
TEST_P(UnaVentanaPorClase, UnSegundoClicTraeLaVentanaAbiertaYEscapeLaCierra) {
    sembrar(QStringLiteral("127.0.0.1"), 2121, QStringLiteral("anonymous"), {}, stoppedServiceUrl());
    // A fatal failure inside a helper returns only from that helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(cargar());
    const VentanaDeArchivos &fila = GetParam();

    fila.abrir(ventana());
    QUENZA_EXPECT_EVENTUALLY(abiertas(fila.objeto).size() == 1);
    // The wait above is an EXPECT and lets the test go on, so this stops it before constFirst() is
    // called on an empty list.
    ASSERT_EQ(abiertas(fila.objeto).size(), 1);
    QWidget *primera = abiertas(fila.objeto).constFirst();
    QUENZA_EXPECT_EVENTUALLY(primera->isActiveWindow());
    // The module's window in front again, then the same click.
    m_host->activateWindow();
    // The wait must succeed before the second click: with the first window still active, the next
    // check would pass even if the click did nothing.
    QUENZA_EXPECT_EVENTUALLY(m_host->isActiveWindow());
    fila.abrir(ventana());
    QUENZA_EXPECT_EVENTUALLY(primera->isActiveWindow());
    // Comparing the whole list proves two things at once: the window is the same object, and no
    // second one stands beside it.
    EXPECT_EQ(abiertas(fila.objeto), QList<QWidget *>{primera});
    guardarImagen(*primera, QStringLiteral("ventana-unica-") + QString::fromLatin1(fila.nombre));

    QTest::keyClick(conFoco(*primera), Qt::Key_Escape);
    QUENZA_EXPECT_EVENTUALLY(abiertas(fila.objeto).isEmpty());

    // Reopening may create another object, so the window is looked up again from here on and the
    // old pointer is not used.
    fila.abrir(ventana());
    QUENZA_EXPECT_EVENTUALLY(abiertas(fila.objeto).size() == 1);
    ASSERT_EQ(abiertas(fila.objeto).size(), 1);
    clic(boton(*abiertas(fila.objeto).constFirst(), QStringLiteral("Cerrar")));
    QUENZA_EXPECT_EVENTUALLY(abiertas(fila.objeto).isEmpty());
    // A modal window that had not ended properly would leave the module's window disabled.
    EXPECT_TRUE(ventana().isEnabled());
    EXPECT_EQ(erroresNuevos(), QString());
}

// The last argument names each case after its row, so the first one ends in "/Diario" instead of
// "/0".
INSTANTIATE_TEST_SUITE_P(
    Ventanas, UnaVentanaPorClase,
    ::testing::Values(VentanaDeArchivos{"Diario", QStringLiteral("DlgDiarioTransferencias"),
                                        [](QWidget &ventana) {
                                            elegirMenu(control(ventana, QStringLiteral("MnMnuPrincipal")),
                                                       QStringLiteral("Archivo"),
                                                       QStringLiteral("Diario de transferencias"));
                                        }},
                      VentanaDeArchivos{"VistaPrevia", QStringLiteral("DlgVistaPrevia"),
                                        [](QWidget &ventana) {
                                            // The button sits on this tab, so the tab is chosen
                                            // before the click, as a user would do.
                                            elegirPestana(control(ventana, QStringLiteral("PgcOpciones")),
                                                          QStringLiteral("Clasificación Archivos"));
                                            clic(control(ventana, QStringLiteral("BtnVistaPreviaClasificar")));
                                        }}),
    [](const ::testing::TestParamInfo<VentanaDeArchivos> &fila) { return std::string(fila.param.nombre); });

// Names the listing cannot show (a newline in the name, blanks only) are named in the log while
// browsing, not only by Copiar.
TEST_F(VentanaEnHost, ConectarNombraEnElRegistroLosNombresRemotosQueNoMuestra) {
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, FtpTestServer::preferredKind(FtpServerMode::Plain));
    const QString raiz = ruta(QStringLiteral("FTP"));
    ASSERT_TRUE(QDir().mkpath(raiz + QStringLiteral("/NORTE")));
    for (const QString &nombre :
         {QStringLiteral("bien.txt"), QStringLiteral("mal\nfantasma.txt"), QStringLiteral("   ")}) {
        // Linux file systems bar only '/' and the zero byte in a name, so the newline and the
        // three blanks are accepted here. The files are made before the server starts, so the
        // first listing already holds them.
        QFile archivo(raiz + QLatin1Char('/') + nombre);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly)) << nombre.toStdString();
        archivo.write("x");
    }
    FtpTestServer ftp;
    const FtpServerEndpoint acceso = ftp.start(raiz, FtpServerMode::Plain);
    ServiceProcess servicio;
    ASSERT_FALSE(servicio.url().isEmpty()) << servicio.startError().toStdString();
    sembrar(acceso.host, acceso.port, acceso.user, acceso.password, servicio.url());
    ASSERT_NO_FATAL_FAILURE(cargar());
    QWidget &v = ventana();

    clic(control(v, QStringLiteral("BtnConectar")));

    auto *listado = control<QTreeView>(v, QStringLiteral("lStArchivosFTP"));
    // Four entries lie in the folder, NORTE and three files. Two file names are refused, which
    // leaves NORTE and bien.txt.
    QUENZA_EXPECT_EVENTUALLY(listado->model()->rowCount() == 2);
    // Read once, without waiting: the messages must already be in the log when the rows appear.
    const QStringList registro = mensajes(control<QPlainTextEdit>(v, QStringLiteral("TxtLog")));
    // The log shows the newline as a backslash and an n, which keeps the message on one line.
    // contains() on a string list compares whole entries, so extra text in the message fails too.
    EXPECT_TRUE(registro.contains(QStringLiteral("FTP SERVER - Nombre remoto no válido, no se muestra: "
                                                 "\"mal\\nfantasma.txt\"")))
        << registro.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(registro.contains(QStringLiteral("FTP SERVER - Nombre remoto no válido, no se muestra: \"   \"")))
        << registro.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(erroresNuevos(), QString());
}

} // namespace
} // namespace quenza::test
