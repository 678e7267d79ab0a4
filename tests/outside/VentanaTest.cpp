// The window's own behaviour as a person meets it in the host's frame: the selection with the
// host's filter, the wheel over the configuration page, a small screen, the single-instance
// guard, and Conectar to an FTP server that does not answer.

#include "VentanaEnHost.h"

#include "ServiceFixture.h"
#include "controls/UDateInfo.h"
#include "controls/ZDBQBE.h"
#include "framework/InstanceDirectory.h"
#include "framework/PBJustOne.h"
#include "platform/dataset/ClientDataSet.h"
#include "transfer/DirectoryList.h"
#include "transfer/DriveSelector.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStorageInfo>
#include <QTableView>
#include <QTcpServer>
#include <QWheelEvent>

#include <ostream>
#include <string>

namespace quenza::test {
namespace {

// One row of the filter table: the raw argument goes in through cargar, and the condition is the
// text expected at the very end of the selection's SQL.
struct FiltroHost {
    const char *nombre;
    const char *argumento; // load argument 8 as the host hands it over
    const char *condicion; // what the selection's text ends with after the company filter
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FiltroHost. Without it a failing case would be printed as raw bytes.
void PrintTo(const FiltroHost &fila, std::ostream *out) {
    *out << fila.nombre;
}

class FiltroDelHost : public VentanaEnHost, public ::testing::WithParamInterface<FiltroHost> {};

TEST_P(FiltroDelHost, LaSeleccionAbreConSQLBienFormada) {
    // Nothing here presses Conectar, so neither an FTP server on this port nor a running service
    // is needed.
    sembrar(QStringLiteral("127.0.0.1"), 2121, QStringLiteral("anonymous"), {}, stoppedServiceUrl());
    // Must come before cargar, which hands the filter over while loading the module.
    m_filtroHost = QString::fromUtf8(GetParam().argumento);
    ASSERT_NO_FATAL_FAILURE(cargar());
    auto *qbe = control<TZSDBQbe>(ventana(), QStringLiteral("ZSDBQbe1"));
    // simplified() turns line breaks and runs of blanks into single spaces, so the comparison
    // below does not depend on how the SQL is laid out.
    const QString texto = qbe->Dataset()->commandText().simplified();
    EXPECT_TRUE(qbe->Dataset()->active()) << texto.toStdString();
    EXPECT_TRUE(texto.endsWith(QStringLiteral("WHERE COD_EMPR = 1") + QString::fromUtf8(GetParam().condicion)))
        << texto.toStdString();
    // A filter must be joined to the company condition with AND. Counting whole words in either
    // case catches a second WHERE, which would make the statement invalid.
    EXPECT_EQ(texto.count(QRegularExpression(QStringLiteral("\\bWHERE\\b"), QRegularExpression::CaseInsensitiveOption)),
              1)
        << texto.toStdString();
}

// The quotes mark off the condition: in the last row the x before them does not reach the SQL. A
// lower-case "and" is expected as AND, and "AND(COD_EMPR = 1)" gains a blank after the word. The
// names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ventana, FiltroDelHost,
    ::testing::Values(FiltroHost{"CondicionEntreComillas", "\"AND COD_EMPR = 1\"", " AND COD_EMPR = 1"},
                      FiltroHost{"EnMinusculas", "\"and ftp_drip like '127%'\"", " AND ftp_drip like '127%'"},
                      FiltroHost{"SinBlancoTrasAnd", "\"AND(COD_EMPR = 1)\"", " AND (COD_EMPR = 1)"},
                      FiltroHost{"TrasOtraPalabra", "x \"AND FTP_USUA = 'anonymous'\"", " AND FTP_USUA = 'anonymous'"}),
    [](const ::testing::TestParamInfo<FiltroHost> &fila) { return std::string(fila.param.nombre); });

TEST_F(VentanaEnHost, LaRuedaSobreUnaListaSinFocoNoLaCambia) {
    sembrar(QStringLiteral("127.0.0.1"), 2121, QStringLiteral("anonymous"), {}, stoppedServiceUrl());
    ASSERT_NO_FATAL_FAILURE(cargar());
    // Reads either kind of control as one number, the chosen index of a combo box or the value of
    // a spin box. Any other widget would give a null pointer on the last line, so the names below
    // must be of these two kinds.
    const auto valor = [](QWidget *control) {
        if (auto *lista = qobject_cast<QComboBox *>(control))
            return lista->currentIndex();
        return qobject_cast<QSpinBox *>(control)->value();
    };
    for (const QString &nombre :
         {QStringLiteral("CmbSSLMethod"), QStringLiteral("CmbUseTLS"), QStringLiteral("SEdtIntentos")}) {
        auto *lista = control<QWidget>(ventana(), nombre);
        ASSERT_TRUE(lista->isVisible());
        const int antes = valor(lista);
        const QPoint centro = lista->rect().center();
        // One notch down over the list, the keyboard focus elsewhere.
        QWheelEvent rueda(centro, lista->mapToGlobal(centro), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent delivers the event directly and returns once it is handled, so the value can
        // be compared at once without waiting.
        QCoreApplication::sendEvent(lista, &rueda);
        // The rule only concerns controls without focus; this also shows that the wheel did not
        // give it to them.
        EXPECT_FALSE(lista->hasFocus());
        EXPECT_EQ(valor(lista), antes) << nombre.toStdString();
    }
}

TEST_F(VentanaEnHost, En640x480LaVentanaSeDesplazaEnVezDeCortarse) {
    sembrar(QStringLiteral("127.0.0.1"), 2121, QStringLiteral("anonymous"), {}, stoppedServiceUrl());
    ASSERT_NO_FATAL_FAILURE(cargar());
    m_host->resize(640, 480);
    // The module's window follows the host's size through events, so the test waits for the new
    // height before looking at the scroll bar.
    QUENZA_EXPECT_EVENTUALLY(ventana().height() <= 480);
    auto *area = control<QScrollArea>(ventana(), QStringLiteral("ScBFrm"));
    QUENZA_EXPECT_EVENTUALLY(area->verticalScrollBar()->isVisible());
    for (const QString &nombre :
         {QStringLiteral("ProgressBar1"), QStringLiteral("TxtLog"), QStringLiteral("BitBtnAcepta")}) {
        auto *parte = control<QWidget>(ventana(), nombre);
        // Scrolls the control into view first. visibleRegion leaves out what parent widgets clip,
        // so an empty region afterwards means that no scrolling can show the control.
        area->ensureWidgetVisible(parte);
        EXPECT_FALSE(parte->visibleRegion().isEmpty()) << nombre.toStdString() << " cannot be reached";
    }
    guardarImagen(ventana(), QStringLiteral("ventana-640x480"));
}

TEST_F(VentanaEnHost, ElFormularioCreaSuGuardiaDeInstanciaUnica) {
    sembrar(QStringLiteral("127.0.0.1"), 2121, QStringLiteral("anonymous"), {}, stoppedServiceUrl());
    ASSERT_NO_FATAL_FAILURE(cargar());
    auto *guardia = control<TPBJustOne>(ventana(), QStringLiteral("PBJustOne1"));
    ASSERT_NE(guardia, nullptr);
    // The host's window is registered as a live instance of this user.
    bool registrada = false;
    // Other processes may have entries as well, so one match is enough. The host's window lives in
    // the test program, hence the comparison with its own process id.
    for (const framework::InstanceEntry &entrada : framework::InstanceDirectory().liveEntries())
        registrada |= entrada.processId == QCoreApplication::applicationPid();
    EXPECT_TRUE(registrada);
}

// A drive selector shows the drive of its folder list's folder, and nothing while the list shows
// no folder (the backup lists have none configured); choosing a drive moves the list there.
TEST_F(VentanaEnHost, CadaSelectorDeUnidadMuestraLaUnidadDeSuLista) {
    sembrar(QStringLiteral("127.0.0.1"), 2121, QStringLiteral("anonymous"), {}, stoppedServiceUrl());
    ASSERT_NO_FATAL_FAILURE(cargar());
    // Selector and list are paired by their place in the window: the list is a direct child of the
    // selector's own parent. The empty name matches whatever the list is called.
    const auto listaDe = [](const transfer::DriveSelector *selector) {
        return selector->parentWidget()->findChild<transfer::DirectoryList *>(QString(), Qt::FindDirectChildrenOnly);
    };
    // Both counters must end above zero. Otherwise the loop would also pass with no selectors at
    // all, or with just one of the two cases tried.
    int conCarpeta = 0;
    int sinCarpeta = 0;
    for (const transfer::DriveSelector *selector : ventana().findChildren<transfer::DriveSelector *>()) {
        const transfer::DirectoryList *lista = listaDe(selector);
        ASSERT_NE(lista, nullptr) << selector->objectName().toStdString();
        const QString carpeta = lista->directory();
        (carpeta.isEmpty() ? sinCarpeta : conCarpeta)++;
        // The expected text is the mount point, not always "/": a folder under /tmp gives "/tmp"
        // where that is a separate file system.
        EXPECT_EQ(selector->currentText().toStdString(),
                  carpeta.isEmpty() ? std::string() : QStorageInfo(carpeta).rootPath().toStdString())
            << selector->objectName().toStdString() << " over " << carpeta.toStdString();
    }
    EXPECT_GT(conCarpeta, 0);
    EXPECT_GT(sinCarpeta, 0);

    // The page has to be in front before its selector can take the focus and receive keys.
    elegirPestana(control(ventana(), QStringLiteral("PgcOpciones")), QStringLiteral("Copias de Seguridad"));
    auto *unidad = control<transfer::DriveSelector>(ventana(), QStringLiteral("CmbUniBU1"));
    unidad->setFocus();
    // With no drive chosen yet, Down goes to the first entry, "/", and the list beside it must
    // follow.
    QTest::keyClick(unidad, Qt::Key_Down);
    EXPECT_EQ(unidad->currentText().toStdString(), "/");
    EXPECT_EQ(listaDe(unidad)->directory().toStdString(), "/");
}

TEST(Calendario, LosNombresDeLosDiasCabenEnSusColumnasYEstanEnEspanol) {
    TQuenzaDate calendario(nullptr);
    calendario.show();
    // This is the object name Qt itself gives to the table inside QCalendarWidget.
    auto *dias = calendario.MnthClndrQuenza->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(dias, nullptr);
    QStringList cabecera;
    for (int columna = 0; columna < dias->model()->columnCount(); ++columna) {
        // The day names are ordinary cells in the first row of that table's model, not a header of
        // the view.
        const QString nombre = dias->model()->index(0, columna).data().toString();
        cabecera.append(nombre);
        // A name wider than its column would be cut short on screen, so the text is measured in
        // the view's own font.
        EXPECT_LE(dias->fontMetrics().horizontalAdvance(nombre), dias->columnWidth(columna)) << nombre.toStdString();
    }
    // Fixes the order too: the week starts on Monday, X stands for miércoles, and an extra column
    // for week numbers would break the match.
    EXPECT_EQ(cabecera.join(QLatin1Char(' ')), QStringLiteral("L M X J V S D"));
    EXPECT_EQ(calendario.MnthClndrQuenza->locale().monthName(1), QStringLiteral("enero"));
}

TEST_F(VentanaEnHost, ConectarConUnServidorFtpQueNoRespondeDiceElMotivo) {
    // The file-transfer service does run, which leaves the FTP server as the only part that does
    // not answer.
    ServiceProcess servicio;
    ASSERT_FALSE(servicio.url().isEmpty()) << servicio.startError().toStdString();
    // Listening without a port number makes the system choose a free one. It is read before
    // close(), since a closed server reports port 0.
    QTcpServer libre;
    ASSERT_TRUE(libre.listen(QHostAddress::LocalHost));
    const int puerto = libre.serverPort();
    libre.close(); // nobody answers there
    sembrar(QStringLiteral("127.0.0.1"), puerto, QStringLiteral("anonymous"), {}, servicio.url());
    ASSERT_NO_FATAL_FAILURE(cargar());
    clic(control(ventana(), QStringLiteral("BtnConectar")));
    const auto *registro = control<QPlainTextEdit>(ventana(), QStringLiteral("TxtLog"));
    // Waits for exactly one such line, so a reason logged twice fails as well as a missing one.
    QUENZA_EXPECT_EVENTUALLY(mensajes(registro).filter(QStringLiteral("No fue posible conectar")).size() == 1);
    EXPECT_TRUE(mensajes(registro).filter(QStringLiteral("establecida OK")).isEmpty())
        << mensajes(registro).join(QLatin1Char('\n')).toStdString();
    guardarImagen(ventana(), QStringLiteral("conectar-sin-servidor"));
}

} // namespace
} // namespace quenza::test
