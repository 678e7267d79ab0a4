// One working session from start to end, only through the window: Conectar, into a folder of the
// FTP server and back, Copiar into the mirror, Clasificar with dates picked in the calendar, the
// regional copy answering the real merge question, Retornar to the FTP server, and Copiar BackUp;
// each step checked on disk and in the log.

#include "VentanaEnHost.h"

#include "ServiceFixture.h"
#include "host/demo/DemoTree.h"
#include "platform/DateTimeText.h"
#include "support/ftp/FtpTestServer.h"
#include "transfer/DirectoryList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeView>

namespace quenza::test {
namespace {

const QString TituloVentana = QStringLiteral("GESTION ADMON. REC. HUMANOS - Nómina -Transferencia de Archivos");

QStringList archivosBajo(const QString &carpeta, const QStringList &mascaras = {}) {
    QStringList archivos;
    QDirIterator recorrido(carpeta, mascaras, QDir::Files, QDirIterator::Subdirectories);
    while (recorrido.hasNext())
        archivos.append(QDir(carpeta).relativeFilePath(recorrido.next()));
    archivos.sort();
    return archivos;
}

int filaCon(const QAbstractItemModel &modelo, const QString &texto) {
    for (int fila = 0; fila < modelo.rowCount(); ++fila)
        if (modelo.index(fila, 0).data().toString() == texto)
            return fila;
    return -1;
}

void dobleClicEnVista(QAbstractItemView *vista, int fila) {
    ASSERT_GE(fila, 0);
    dobleClicFila(vista->viewport(), vista->visualRect(vista->model()->index(fila, 0)));
}

// Walks a directory list to `destino` with the drive selector and double-clicks, as a person would.
void irA(QWidget &ventana, const QString &selector, const QString &lista, const QString &destino) {
    auto *directorios = control<transfer::DirectoryList>(ventana, lista);
    ASSERT_NE(directorios, nullptr);
    if (directorios->directory().isEmpty()) {
        // The drive selector's first entry is "/": down and up again picks it.
        auto *unidades = control<QComboBox>(ventana, selector);
        clic(unidades);
        if (QWidget *desplegable = QApplication::activePopupWidget())
            QTest::keyClick(desplegable, Qt::Key_Escape);
        QTest::keyClick(unidades, Qt::Key_Down);
        QTest::keyClick(unidades, Qt::Key_Up);
        ASSERT_EQ(directorios->directory(), QStringLiteral("/"));
    }
    // Up to the deepest common folder, then down one folder at a time.
    const auto dentro = [&] {
        const QString actual = directorios->directory();
        return actual == QLatin1String("/") || destino == actual || destino.startsWith(actual + QLatin1Char('/'));
    };
    while (!dentro()) {
        const int padre = int(directorios->directory().split(u'/', Qt::SkipEmptyParts).size()) - 1;
        dobleClicFila(directorios->viewport(), directorios->visualItemRect(directorios->item(padre)));
    }
    while (directorios->directory() != destino) {
        const QString resto = QDir(directorios->directory()).relativeFilePath(destino);
        const QString siguiente = resto.section(u'/', 0, 0);
        const QList<QListWidgetItem *> entradas = directorios->findItems(siguiente, Qt::MatchExactly);
        ASSERT_FALSE(entradas.isEmpty()) << siguiente.toStdString() << " in " << directorios->directory().toStdString();
        const QString antes = directorios->directory();
        dobleClicFila(directorios->viewport(), directorios->visualItemRect(entradas.constLast()));
        ASSERT_NE(directorios->directory(), antes) << "the double click did not move the list";
    }
}

class FlujoCompleto : public VentanaEnHost {
protected:
    void SetUp() override {
        QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, FtpTestServer::preferredKind(FtpServerMode::Plain));
        VentanaEnHost::SetUp();
    }
};

TEST_F(FlujoCompleto, DeConectarACopiarBackUpSoloConLaVentana) {
    const QDate hoy = QDate::currentDate();
    demo::generateDemoTree(m_arbol.path(), hoy);
    // The regional mirror already holds a MEDIC folder: the regional copy asks to merge.
    ASSERT_TRUE(QDir().mkpath(ruta(QStringLiteral("EspejoRegional/MEDIC"))));
    const QStringList enElFtp = archivosBajo(ruta(QStringLiteral("FTP")), {QStringLiteral("*.txt")});
    const QStringList regionalesMedic = archivosBajo(ruta(QStringLiteral("Regional/MEDIC")));
    ASSERT_FALSE(enElFtp.isEmpty());
    ASSERT_FALSE(regionalesMedic.isEmpty());

    FtpTestServer ftp;
    const FtpServerEndpoint acceso = ftp.start(ruta(QStringLiteral("FTP")), FtpServerMode::Plain);
    ServiceProcess servicio;
    ASSERT_FALSE(servicio.url().isEmpty()) << servicio.startError().toStdString();
    sembrar(acceso.host, acceso.port, acceso.user, acceso.password, servicio.url());
    ASSERT_NO_FATAL_FAILURE(cargar());
    QWidget &v = ventana();
    const auto *registro = control<QPlainTextEdit>(v, QStringLiteral("TxtLog"));

    // Conectar: the root listing of the FTP server.
    clic(control(v, QStringLiteral("BtnConectar")));
    auto *listado = control<QTreeView>(v, QStringLiteral("lStArchivosFTP"));
    QUENZA_EXPECT_EVENTUALLY(filaCon(*listado->model(), QStringLiteral("CEN02")) >= 0);
    EXPECT_TRUE(mensajes(registro).contains(QStringLiteral("BTNCONECTAR - Conexión con Servidor FTP establecida OK")))
        << mensajes(registro).join(QLatin1Char('\n')).toStdString();
    guardarImagen(v, QStringLiteral("flujo-1-conectado"));

    // Into CEN02 and back to the root.
    dobleClicEnVista(listado, filaCon(*listado->model(), QStringLiteral("CEN02")));
    QUENZA_EXPECT_EVENTUALLY(listado->model()->index(0, 0).data().toString() == QStringLiteral("/CEN02"));
    EXPECT_TRUE(mensajes(registro).contains(QStringLiteral("FTP SERVER-CHANGEDIR../CEN02")));
    guardarImagen(v, QStringLiteral("flujo-2-en-CEN02"));
    dobleClicEnVista(listado, 0);
    QUENZA_EXPECT_EVENTUALLY(filaCon(*listado->model(), QStringLiteral("NOR01")) >= 0);

    // Copiar: every FTP folder into the mirror.
    clic(control(v, QStringLiteral("BtnCopiar")));
    QUENZA_EXPECT_EVENTUALLY(archivosBajo(ruta(QStringLiteral("Espejo")), {QStringLiteral("*.txt")}) == enElFtp);
    guardarImagen(v, QStringLiteral("flujo-3-copiado"));

    // Clasificar, from a month ago to today, both dates picked in the calendar.
    elegirPestana(control(v, QStringLiteral("PgcOpciones")), QStringLiteral("Clasificación Archivos"));
    {
        AlAparecer desde(QStringLiteral("Quenza Calendario"), [](QWidget &calendario) {
            auto *dias = calendario.findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
            ASSERT_NE(dias, nullptr);
            QTest::keyClick(dias, Qt::Key_PageUp); // one month back
            clic(boton(calendario, QStringLiteral("Aceptar")));
        });
        clic(control(v, QStringLiteral("BtnFecRan1")));
    }
    {
        AlAparecer hasta(QStringLiteral("Quenza Calendario"),
                         [](QWidget &calendario) { clic(boton(calendario, QStringLiteral("Aceptar"))); });
        clic(control(v, QStringLiteral("BtnFecRan2")));
    }
    EXPECT_EQ(control<QLineEdit>(v, QStringLiteral("TxtFecha1"))->text(), dateToStr(hoy.addMonths(-1)));
    EXPECT_EQ(control<QLineEdit>(v, QStringLiteral("TxtFecha2"))->text(), dateToStr(hoy));
    clic(control(v, QStringLiteral("ChkCFTP")));
    clic(control(v, QStringLiteral("BtnClasificar")));
    const auto *memoClasificacion = control<QPlainTextEdit>(v, QStringLiteral("TxtLogCla"));
    QUENZA_EXPECT_EVENTUALLY(!archivosBajo(ruta(QStringLiteral("Clasificacion"))).isEmpty());
    const QStringList lineasClasificacion = mensajes(memoClasificacion);
    EXPECT_TRUE(lineasClasificacion.contains(QStringLiteral("Fecha del Archivo aceptada.")));
    // The files of five weeks ago lie outside the range.
    EXPECT_TRUE(lineasClasificacion.contains(QStringLiteral("La Fecha del Archivo no coincide en el Rango.")));
    EXPECT_EQ(QDir(m_arbol.path()).entryList({QStringLiteral("REGIONAL*")}, QDir::Dirs | QDir::CaseSensitive),
              QStringList())
        << "nothing is written outside the chosen folders";
    guardarImagen(v, QStringLiteral("flujo-4-clasificado"));

    // The regional copy moves the region folders into the regional mirror, merging MEDIC.
    elegirPestana(control(v, QStringLiteral("PgcOpciones")), QStringLiteral("Regionales"));
    {
        AlAparecer combinar(QStringLiteral("Confirmar combinación de carpetas"),
                            [](QWidget &pregunta) { clic(boton(pregunta, QStringLiteral("Combinar"))); });
        AlAparecer terminado(TituloVentana, [](QWidget &aviso) {
            guardarImagen(aviso, QStringLiteral("flujo-5-proceso-terminado"));
            QTest::keyClick(conFoco(aviso), Qt::Key_Return);
        });
        clic(control(v, QStringLiteral("BtnCopiarRegional")));
    }
    EXPECT_EQ(archivosBajo(ruta(QStringLiteral("EspejoRegional/MEDIC"))), regionalesMedic);
    EXPECT_TRUE(archivosBajo(ruta(QStringLiteral("Regional/MEDIC"))).isEmpty()) << "moved, not copied";

    // Retornar: the result files of the demo's return tree go to the FTP server.
    elegirPestana(control(v, QStringLiteral("PgcOpciones")), QStringLiteral("Retornar Resultados"));
    ASSERT_NO_FATAL_FAILURE(
        irA(v, QStringLiteral("CmbUniRC"), QStringLiteral("LstDirRC"), ruta(QStringLiteral("Retorno"))));
    {
        AlAparecer terminado(TituloVentana, [](QWidget &aviso) { QTest::keyClick(conFoco(aviso), Qt::Key_Return); });
        clic(control(v, QStringLiteral("BtnRetorna")));
    }
    const QStringList devueltos = archivosBajo(
        ruta(QStringLiteral("FTP")), {QStringLiteral("*.nap"), QStringLiteral("*.err"), QStringLiteral("*.log")});
    EXPECT_FALSE(devueltos.isEmpty())
        << mensajes(control<QPlainTextEdit>(v, QStringLiteral("TxtRegRet"))).join(QLatin1Char('\n')).toStdString();
    guardarImagen(v, QStringLiteral("flujo-6-retornado"));

    // Copiar BackUp of the classification tree into a dated folder of the backup folder.
    const QString copias = ruta(QStringLiteral("Copias"));
    ASSERT_TRUE(QDir().mkpath(copias));
    elegirPestana(control(v, QStringLiteral("PgcOpciones")), QStringLiteral("Copias de Seguridad"));
    ASSERT_NO_FATAL_FAILURE(
        irA(v, QStringLiteral("CmbUniBU1"), QStringLiteral("LstDirBU1"), ruta(QStringLiteral("Clasificacion"))));
    ASSERT_NO_FATAL_FAILURE(irA(v, QStringLiteral("CmbUniBU2"), QStringLiteral("LstDirBU2"), copias));
    {
        AlAparecer terminado(TituloVentana, [](QWidget &aviso) { QTest::keyClick(conFoco(aviso), Qt::Key_Return); });
        clic(control(v, QStringLiteral("BtnBackUp")));
    }
    const QStringList fechadas = QDir(copias).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(fechadas.size(), 1);
    EXPECT_EQ(archivosBajo(copias + QLatin1Char('/') + fechadas.constFirst() + QStringLiteral("/Clasificacion")),
              archivosBajo(ruta(QStringLiteral("Clasificacion"))));
    guardarImagen(v, QStringLiteral("flujo-7-copia-de-seguridad"));
    EXPECT_EQ(erroresNuevos(), QString());
    EXPECT_TRUE(v.isEnabled());
}

} // namespace
} // namespace quenza::test
