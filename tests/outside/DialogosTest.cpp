// Every dialog a person can open from the window, opened with a real click (or menu entry), used,
// and closed once with its own button and once with Escape: it must open enabled and holding the
// focus, and the window must be enabled again when it closes.

#include "VentanaEnHost.h"

#include "ServiceFixture.h"

#include "appserver/Admin.h"
#include "appserver/Database.h"
#include "appserver/ServerConfig.h"
#include "controls/ZDBQBE.h"
#include "platform/DateTimeText.h"
#include "platform/QuenzaPaths.h"
#include "platform/dataset/ClientDataSet.h"
#include "support/TestEnvironment.h"
#include "support/UsoReal.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeView>

#include <functional>
#include <memory>
#include <ostream>

namespace quenza::test {
namespace {

// Title shared by two rows of the table below, the notes window and the question about saving the
// configuration.
const QString TituloVentana = QStringLiteral("GESTION ADMON. REC. HUMANOS - Nómina -Transferencia de Archivos");

// Picks the day in the middle of the calendar's grid with the mouse; returns the date picked.
QDate elegirDia(QWidget &dialogo) {
    // The grid is found by the object name Qt gives the calendar's inner table view. That name is
    // an internal of Qt, so the expectation below is what reports a change of it.
    auto *calendario = dialogo.findChild<QCalendarWidget *>(QStringLiteral("MnthClndrQuenza"));
    auto *dias = calendario ? calendario->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview")) : nullptr;
    EXPECT_NE(dias, nullptr);
    // An ASSERT macro can't be used in a function that returns a value, so the failure is recorded
    // above and an invalid date goes back. The caller can still close its dialog, and its later
    // isValid() check fails as well.
    if (!dias)
        return {};
    // Row 3 and column 3 keep the click away from the grid's edges, where days of the neighbouring
    // months appear.
    const QModelIndex celda = dias->model()->index(3, 3);
    QTest::mouseClick(dias->viewport(), Qt::LeftButton, {}, dias->visualRect(celda).center());
    return calendario->selectedDate();
}

// One row of the parameterised test. The title tells the waiting handler which dialog to act on.
// abrir runs twice per test, first to use the dialog and then to leave it with Escape, so it must
// work from the state the first pass left behind; usarYCerrar and verificar run once, in the first
// pass.
struct Dialogo {
    const char *nombre;
    QString titulo;
    std::function<void(QWidget &ventana)> abrir;
    // Uses the dialog and closes it with its own button.
    std::function<void(QWidget &dialogo)> usarYCerrar;
    // What the window shows once the dialog has closed.
    std::function<void(QWidget &ventana)> verificar = [](QWidget &) {};
};

// Prints the row by name; the functions it holds have no readable form.
void PrintTo(const Dialogo &fila, std::ostream *out) {
    *out << fila.nombre;
}

// Adds the row for one date button. The calendar opened by selector must put the picked day into
// the edit named cuadro, so the two names have to belong to the same date.
void fechaConCalendario(const QString &selector, const QString &cuadro, const char *nombre,
                        std::vector<Dialogo> &filas) {
    // Carries the picked day from the lambda that uses the dialog to the one that checks the
    // window. Both run long after this function has returned, and copies of the row share the same
    // date through the pointer, which a captured local could not offer.
    const auto elegida = std::make_shared<QDate>();
    filas.push_back({nombre, QStringLiteral("Quenza Calendario"),
                     [selector](QWidget &ventana) {
                         elegirPestana(control(ventana, QStringLiteral("PgcOpciones")),
                                       QStringLiteral("Clasificación Archivos"));
                         clic(control(ventana, selector));
                     },
                     [elegida](QWidget &dialogo) {
                         *elegida = elegirDia(dialogo);
                         guardarImagen(dialogo, QStringLiteral("calendario"));
                         clic(boton(dialogo, QStringLiteral("Aceptar")));
                     },
                     [cuadro, elegida](QWidget &ventana) {
                         EXPECT_TRUE(elegida->isValid());
                         // Compares texts, so the edit must show the day in the very format
                         // dateToStr produces.
                         EXPECT_EQ(control<QLineEdit>(ventana, cuadro)->text(), dateToStr(*elegida));
                     }});
}

// The notes window shows its mail grid's titles and its status bar's panels whole.
void mirarNotasEnteras(QWidget &dialogo) {
    if (auto *correo = control<QTableView>(dialogo, QStringLiteral("DbgCorreo"))) {
        QHeaderView *titulos = correo->horizontalHeader();
        for (int seccion = 0; seccion < titulos->count(); ++seccion) {
            // A hidden section has size 0 and would fail the comparison below although nobody sees
            // its title.
            if (!titulos->isSectionHidden(seccion)) {
                // The size hint is the width the title needs; a narrower section would cut it.
                EXPECT_GE(titulos->sectionSize(seccion), titulos->sectionSizeHint(seccion))
                    << correo->model()->headerData(seccion, Qt::Horizontal).toString().toStdString();
            }
        }
    }
    for (const char *nombre : {"PnlUsuario", "PnlFabricante", "PnlFecha"}) {
        auto *panel = control<QLabel>(dialogo, QString::fromLatin1(nombre));
        if (!panel)
            continue;
        EXPECT_FALSE(panel->text().isEmpty()) << nombre;
        EXPECT_GE(panel->width(), panel->sizeHint().width()) << nombre;
        // Width alone doesn't prove that a panel can be seen, as it may be pushed past the
        // dialog's edge. Its corner is translated into the dialog's coordinates first, because the
        // panel may sit inside other widgets. In a dialog 400 wide, x runs from 0 to 399, so a
        // panel at x 300 with width 101 ends at 400 and fails.
        const QRect enVentana(panel->mapTo(&dialogo, QPoint(0, 0)), panel->size());
        EXPECT_TRUE(dialogo.rect().contains(enVentana))
            << nombre << " reaches x " << enVentana.right() << " of " << dialogo.width();
    }
}

// Builds the table in a fixed order that another test relies on: the two dates take positions 0
// and 1, Seleccion 2 and Notas 3. A row added before Notas shifts the position the notes test asks
// for. Building it creates no widget, just texts and functions, so it can run while the tests are
// being registered.
std::vector<Dialogo> dialogos() {
    std::vector<Dialogo> filas;
    fechaConCalendario(QStringLiteral("BtnFecRan1"), QStringLiteral("TxtFecha1"), "FechaInicial", filas);
    fechaConCalendario(QStringLiteral("BtnFecRan2"), QStringLiteral("TxtFecha2"), "FechaFinal", filas);
    filas.push_back({"Seleccion", QStringLiteral("QUENZA QBE - Query by Example Ver 18.0.1.1"),
                     [](QWidget &ventana) { clic(control(ventana, QStringLiteral("ZSDBQbe1"))); },
                     [](QWidget &dialogo) {
                         auto *rejilla = control<QTableWidget>(dialogo, QStringLiteral("StringGrid1"));
                         int fila = 0;
                         // Looks for the row whose column 3 names the field FTP_DRIP. Without a
                         // match the loop ends at rowCount(), which the assertion below turns into
                         // a clear failure instead of a click on a row that doesn't exist.
                         while (fila < rejilla->rowCount() &&
                                rejilla->item(fila, 3)->text() != QLatin1String("FTP_DRIP"))
                             ++fila;
                         ASSERT_LT(fila, rejilla->rowCount()) << "no FTP_DRIP row";
                         const QRect celda = rejilla->visualRect(rejilla->model()->index(fila, 1));
                         // A click picks the cell and F2 opens its editor, which then takes the keys.
                         QTest::mouseClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
                         QTest::keyClick(rejilla, Qt::Key_F2);
                         // Both conditions matter: the focus must be in a line edit, and that edit
                         // must lie inside the grid. Otherwise the typed criterion could land in
                         // some other field.
                         const auto editando = [rejilla] {
                             return qobject_cast<QLineEdit *>(QApplication::focusWidget()) &&
                                    rejilla->isAncestorOf(QApplication::focusWidget());
                         };
                         ASSERT_TRUE(QTest::qWaitFor(editando, 5000)) << "the criterion cell opens no editor";
                         QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("127%"));
                         // Tab ends the editing and commits the text to the cell, so the criterion
                         // is in the grid before the dialog is accepted.
                         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                         guardarImagen(dialogo, QStringLiteral("seleccion"));
                         clic(boton(dialogo, QStringLiteral("Aceptar")));
                     },
                     [](QWidget &ventana) {
                         auto *qbe = control<TZSDBQbe>(ventana, QStringLiteral("ZSDBQbe1"));
                         // Proves that the accepted criterion travelled from the grid into the
                         // query text of the component's dataset; the next check wants that
                         // dataset open as well.
                         EXPECT_TRUE(qbe->Dataset()->commandText().contains(QStringLiteral("127%")))
                             << qbe->Dataset()->commandText().toStdString();
                         EXPECT_TRUE(qbe->Dataset()->active());
                     }});
    filas.push_back({"Notas", TituloVentana,
                     [](QWidget &ventana) { clic(control(ventana, QStringLiteral("NotasQuenza"))); },
                     [](QWidget &dialogo) {
                         clic(control(dialogo, QStringLiteral("nbInsertar")));
                         escribir(control(dialogo, QStringLiteral("EdtTema")), QStringLiteral("Carpetas"));
                         // MemTexto has to be on the visible page before it can be clicked and
                         // typed into.
                         elegirPestana(control(dialogo, QStringLiteral("PgcNotas")), QStringLiteral("Texto"));
                         auto *texto = control<QWidget>(dialogo, QStringLiteral("MemTexto"));
                         clic(texto);
                         QTest::keyClicks(texto, QStringLiteral("Revisar la carpeta CEN02"));
                         // Applies the inserted note before the window closes. The test that
                         // counts the rows of GN_NOTAS reuses this function and expects exactly
                         // this one note.
                         clic(control(dialogo, QStringLiteral("nbAplicar")));
                         guardarImagen(dialogo, QStringLiteral("notas"));
                         mirarNotasEnteras(dialogo);
                         dialogo.close(); // the title bar's close button: the window has no other
                     }});
    filas.push_back({"AcercaDe", QStringLiteral("Acerca de QUENZA HCM"),
                     [](QWidget &ventana) { clic(control(ventana, QStringLiteral("ImgQuenzA"))); },
                     [](QWidget &dialogo) {
                         guardarImagen(dialogo, QStringLiteral("acerca-de"));
                         clic(boton(dialogo, QStringLiteral("Cerrar")));
                     }});
    filas.push_back({"LibreriasVinculadas", QStringLiteral("Librerías Vinculadas"),
                     [](QWidget &ventana) {
                         elegirMenu(control(ventana, QStringLiteral("MnMnuPrincipal")), QStringLiteral("Parámetros"),
                                    QStringLiteral("Librerías Vinculadas"));
                     },
                     [](QWidget &dialogo) {
                         guardarImagen(dialogo, QStringLiteral("librerias-vinculadas"));
                         // Every library listed, ours as Qt's, shows its version.
                         auto *rejilla = control<QTableView>(dialogo, QStringLiteral("DbgMain"));
                         // A missing grid leaves the model null; the loop is then skipped, the
                         // list of names stays empty and the check for libZVaZeduvBD.so fails, all
                         // without touching a null pointer.
                         const QAbstractItemModel *librerias = rejilla ? rejilla->model() : nullptr;
                         QStringList nombres;
                         for (int fila = 0; librerias && fila < librerias->rowCount(); ++fila) {
                             nombres.append(librerias->index(fila, 0).data().toString());
                             // Column 0 holds the library's name and column 2 its version; a
                             // version made of blanks counts as missing.
                             EXPECT_FALSE(librerias->index(fila, 2).data().toString().trimmed().isEmpty())
                                 << "no version: " << nombres.constLast().toStdString();
                         }
                         EXPECT_TRUE(nombres.contains(QStringLiteral("libZVaZeduvBD.so")))
                             << nombres.join(u' ').toStdString();
                         dialogo.close(); // a tool window: only the title bar's close button
                     }});
    filas.push_back({"DigiFlags", QStringLiteral("Digiflags asociados al proceso"),
                     [](QWidget &ventana) {
                         elegirMenu(control(ventana, QStringLiteral("MnMnuPrincipal")), QStringLiteral("Parámetros"),
                                    QStringLiteral("DigiFlags"));
                     },
                     [](QWidget &dialogo) {
                         guardarImagen(dialogo, QStringLiteral("digiflags"));
                         dialogo.close();
                     }});
    filas.push_back({"GuardarConfiguracion", TituloVentana,
                     [](QWidget &ventana) {
                         // A changed setting each time, so that the question comes.
                         static int minutos = 15;
                         // The counter is static, so it keeps rising between the two openings: the
                         // first types 15, which is then saved with Sí, and the second types 16.
                         // Typing 15 again would change nothing.
                         escribir(control(ventana, QStringLiteral("EdtTmpInac")), QString::number(minutos++));
                         elegirMenu(control(ventana, QStringLiteral("MnMnuPrincipal")), QStringLiteral("Archivo"),
                                    QStringLiteral("Guardar Configuración"));
                     },
                     [](QWidget &dialogo) {
                         guardarImagen(dialogo, QStringLiteral("guardar-configuracion"));
                         // Qt's own buttons speak Spanish.
                         EXPECT_NE(boton(dialogo, QStringLiteral("No")), nullptr);
                         clic(boton(dialogo, QStringLiteral("Sí")));
                     }});
    filas.push_back({"CarpetaEspejo", QStringLiteral("Seleccionar Directorio"),
                     [](QWidget &ventana) {
                         elegirPestana(control(ventana, QStringLiteral("PgcFTP")), QStringLiteral("Transferencia"));
                         clic(control(ventana, QStringLiteral("BtnSelRuta1")));
                     },
                     [](QWidget &dialogo) {
                         guardarImagen(dialogo, QStringLiteral("carpeta-espejo"));
                         // The folder browser speaks Spanish.
                         EXPECT_NE(boton(dialogo, QStringLiteral("Cancelar")), nullptr);
                         // The accept button reads "Seleccionar" or "Abrir" as the selection changes.
                         auto *botones = dialogo.findChild<QDialogButtonBox *>();
                         ASSERT_NE(botones, nullptr);
                         // The button is chosen by its role, which stays the same whichever of the
                         // two captions it shows.
                         QAbstractButton *aceptar = nullptr;
                         for (QAbstractButton *candidato : botones->buttons())
                             if (botones->buttonRole(candidato) == QDialogButtonBox::AcceptRole)
                                 aceptar = candidato;
                         clic(aceptar);
                     }});
    return filas;
}

// Adds the parameter through WithParamInterface because VentanaEnHost is already a test fixture;
// TestWithParam would bring in a second Test base.
class DialogoDesdeLaVentana : public VentanaEnHost, public ::testing::WithParamInterface<Dialogo> {};

// Opens the row's dialog twice in the same loaded window. The first pass uses it, closes it and
// checks what the window shows; the second leaves with Escape. After both, no modal widget may
// remain and the window must be enabled, since a window left disabled would take no more clicks.
// New errors are asked for once, at the end, and so cover both passes.
TEST_P(DialogoDesdeLaVentana, AbreHabilitadoSeUsaYSeCierraConSuBotonYConEscape) {
    sembrar(QStringLiteral("127.0.0.1"), 2121, QStringLiteral("anonymous"), {}, stoppedServiceUrl());
    ASSERT_NO_FATAL_FAILURE(cargar());
    const Dialogo &fila = GetParam();
    {
        // The handler must exist before the dialog is opened: a modal dialog can hold up the
        // opening call until it closes, and code placed after that call would come too late to
        // close it. The block ends the handler's life before the checks.
        AlAparecer usar(fila.titulo, fila.usarYCerrar);
        fila.abrir(ventana());
    }
    // Waits instead of checking once, because a dialog may need a few more turns of the event loop
    // to disappear.
    QUENZA_EXPECT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);
    EXPECT_TRUE(ventana().isEnabled());
    fila.verificar(ventana());
    {
        // The key goes to the widget conFoco returns, not to the dialog itself, so an inner widget
        // that keeps Escape to itself shows up as a dialog that never closes.
        AlAparecer escapar(fila.titulo, [](QWidget &dialogo) { QTest::keyClick(conFoco(dialogo), Qt::Key_Escape); });
        fila.abrir(ventana());
    }
    QUENZA_EXPECT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);
    EXPECT_TRUE(ventana().isEnabled());
    guardarImagen(ventana(), QStringLiteral("ventana-tras-") + QString::fromLatin1(fila.nombre));
    EXPECT_EQ(erroresNuevos(), QString());
}

TEST_F(VentanaEnHost, LasNotasDelBotonSeGuardanBajoLaVentanaDelModulo) {
    sembrar(QStringLiteral("127.0.0.1"), 2121, QStringLiteral("anonymous"), {}, stoppedServiceUrl());
    ASSERT_NO_FATAL_FAILURE(cargar());
    // Taken by position, so the name is checked right after; if the table's order changes, the
    // test stops there instead of driving another dialog.
    const Dialogo notas = dialogos().at(3);
    ASSERT_STREQ(notas.nombre, "Notas");
    {
        AlAparecer usar(notas.titulo, notas.usarYCerrar);
        notas.abrir(ventana());
    }
    // The two counts work together. The first wants one note under the form name FrmVaZeduv, with
    // TRIM letting a padded value match; the second wants one note in total. A note stored under a
    // different name would leave them at 0 and 1.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS WHERE TRIM(FOR_NOTA) = 'FrmVaZeduv'")), 1);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS")), 1);
}

// A file dialog speaks Spanish in every column of the entry `ruta` (a folder's kind, a file's size,
// the date) and shows its column titles whole; then it is cancelled.
void mirarDialogoDeArchivos(QWidget &dialogo, const QString &ruta, const QString &imagen) {
    // This is the object name Qt gives the detail view inside its own file dialog, so the lookup
    // depends on Qt drawing the dialog rather than the desktop.
    auto *vista = dialogo.findChild<QTreeView *>(QStringLiteral("treeView"));
    EXPECT_NE(vista, nullptr);
    if (vista) {
        const QFileInfo entrada(ruta);
        // Looks the entry up anew on each call. The dialog's model reads folders in the
        // background, so the row may not exist yet at first, and an index kept from an earlier
        // call could go stale.
        const auto fila = [vista, &entrada] {
            const QModelIndexList filas = vista->model()->match(vista->model()->index(0, 0, vista->rootIndex()),
                                                                Qt::DisplayRole, entrada.fileName());
            return filas.isEmpty() ? QModelIndex() : filas.constFirst();
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return fila().isValid(); }, 5000)) << ruta.toStdString();
        const auto columna = [&](int numero) { return fila().siblingAtColumn(numero).data().toString().toStdString(); };
        // Names the locale outright, so the expected texts don't depend on the machine's settings.
        const QLocale espanol(QLocale::Spanish, QLocale::Spain);
        // Column 1 is the size, column 2 the kind and column 3 the date. A folder is checked by
        // its kind and a file by its size: for the 2048 bytes written in the test of the log, the
        // text must be that of two units of 1024.
        if (entrada.isDir())
            EXPECT_EQ(columna(2), "Carpeta");
        else
            EXPECT_EQ(columna(1), espanol.formattedDataSize(entrada.size()).toStdString());
        EXPECT_EQ(columna(3), espanol.toString(entrada.lastModified(), QLocale::ShortFormat).toStdString());
        QHeaderView *cabecera = vista->header();
        const QAbstractItemView *contenido = vista; // where the width of a column's texts is public
        for (int seccion = 0; seccion < cabecera->count(); ++seccion) {
            const std::string titulo = vista->model()->headerData(seccion, Qt::Horizontal).toString().toStdString();
            EXPECT_GE(cabecera->sectionSize(seccion), cabecera->sectionSizeHint(seccion)) << "title cut: " << titulo;
            // The name may be elided in a narrow dialog; the other columns show their texts whole.
            if (seccion > 0) {
                // Column widths may settle after the entry has appeared, so they are polled for up
                // to five seconds, with the width and the need for it read again each time.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return cabecera->sectionSize(seccion) >= contenido->sizeHintForColumn(seccion); }, 5000))
                    << "text cut: " << titulo << ", " << cabecera->sectionSize(seccion) << " of "
                    << contenido->sizeHintForColumn(seccion);
            }
        }
        // length() is the sum of the sections' widths. Sections of 300, 80, 80 and 120 add up to
        // 580 and would not fit a viewport of 560, even with each title whole.
        EXPECT_LE(cabecera->length(), vista->viewport()->width()) << "the last columns are out of sight";
        guardarImagen(dialogo, imagen);
    }
    // Stands outside the block above so that the dialog is cancelled even when its view wasn't
    // found; left open, it could hold up the test.
    clic(boton(dialogo, QStringLiteral("Cancelar")));
}

TEST_F(VentanaEnHost, ElExploradorDeCarpetasHablaEspanolYMuestraSusColumnasEnteras) {
    // The check looks for CEN02 directly under the folder the dialog shows, so the folder must
    // exist on disk before the dialog opens.
    const QString carpeta = ruta(QStringLiteral("Espejo/CEN02"));
    ASSERT_TRUE(QDir().mkpath(carpeta));
    sembrar(QStringLiteral("127.0.0.1"), 2121, QStringLiteral("anonymous"), {}, stoppedServiceUrl());
    ASSERT_NO_FATAL_FAILURE(cargar());
    elegirPestana(control(ventana(), QStringLiteral("PgcFTP")), QStringLiteral("Transferencia"));
    // The lambda refers to the local carpeta. That holds because mirar is declared later and so is
    // destroyed first.
    AlAparecer mirar(QStringLiteral("Seleccionar Directorio"), [&](QWidget &dialogo) {
        mirarDialogoDeArchivos(dialogo, carpeta, QStringLiteral("explorador-de-carpetas"));
    });
    clic(control(ventana(), QStringLiteral("BtnSelRuta1")));
}

TEST_F(VentanaEnHost, GuardarElRegistroAbreUnDialogoEnEspanolConSusColumnasEnteras) {
    const QString anterior = paths::underHome(QStringLiteral("NM/Wrk/anterior.log"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(anterior).path()));
    QFile archivo(anterior);
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    ASSERT_EQ(archivo.write(QByteArray(2048, 'x')), 2048);
    // Closing writes out the buffered bytes, so the size and the date on disk are final before the
    // dialog and QFileInfo read them.
    archivo.close();
    sembrar(QStringLiteral("127.0.0.1"), 2121, QStringLiteral("anonymous"), {}, stoppedServiceUrl());
    ASSERT_NO_FATAL_FAILURE(cargar());
    elegirPestana(control(ventana(), QStringLiteral("PgcOpciones")), QStringLiteral("Retornar Resultados"));
    auto *registro = control<QPlainTextEdit>(ventana(), QStringLiteral("TxtRegRet"));
    ASSERT_NE(registro, nullptr);
    // The memo's own menu, opened with the mouse's right button; through the window, which turns
    // the click into the request for a context menu.
    QWidget *marco = registro->window();
    // The click is sent to the native window, whose coordinates start at the window's corner, so
    // the middle of the memo is mapped up to the window first.
    QTest::mouseClick(marco->windowHandle(), Qt::RightButton, {},
                      registro->viewport()->mapTo(marco, registro->viewport()->rect().center()));
    auto *menu = control<QMenu>(ventana(), QStringLiteral("PmLog"));
    ASSERT_NE(menu, nullptr);
    // The menu opens in answer to an event, and the position of its entry is of use for a click
    // just when the menu is on screen.
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
    AlAparecer mirar(QStringLiteral("QFileDialog"), [&](QWidget &dialogo) {
        mirarDialogoDeArchivos(dialogo, anterior, QStringLiteral("guardar-registro"));
    });
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(control<QAction>(ventana(), QStringLiteral("GuardarRegistro1"))).center());
}

// Unattended test runs write errors to a log; this test lets the error dialog open, as it does for
// a person, on a backup without its folders chosen.
TEST_F(VentanaEnHost, ElDialogoDeErrorNombraSuClaseUnaSolaVez) {
    sembrar(QStringLiteral("127.0.0.1"), 2121, QStringLiteral("anonymous"), {}, stoppedServiceUrl());
    ASSERT_NO_FATAL_FAILURE(cargar());
    // Keeps the variable unset for the rest of the test. The member is initialised before the
    // constructor's body runs, so the old value is saved before it is removed, and the destructor
    // puts it back even if the test leaves early. It is created after cargar(), so the window
    // still loads unattended.
    struct Atendido {
        const QByteArray desatendido = qgetenv("QUENZA_UNATTENDED");
        Atendido() { qunsetenv("QUENZA_UNATTENDED"); }
        ~Atendido() { qputenv("QUENZA_UNATTENDED", desatendido); }
    } atendido;
    elegirPestana(control(ventana(), QStringLiteral("PgcOpciones")), QStringLiteral("Copias de Seguridad"));
    {
        AlAparecer error(QStringLiteral("DlgMostrarError"), [](QWidget &dialogo) {
            guardarImagen(dialogo, QStringLiteral("error"));
            QStringList lineas;
            for (const char *nombre : {"LblTipo", "LblMensaje", "LblClase"}) {
                auto *linea = control<QLabel>(dialogo, QString::fromLatin1(nombre));
                // A label can hold text while hidden; what counts here is what a person reads.
                if (linea && linea->isVisible())
                    lineas.append(linea->text());
            }
            EXPECT_EQ(lineas.count(QStringLiteral("Tipo X: Error de la aplicación")), 1)
                << lineas.join(u'|').toStdString();
            // The check above counts whole lines equal to the text, this one counts occurrences
            // anywhere in the joined lines. If LblClase repeated "Error de la aplicación" on its
            // own, the first count would still be 1 but this one would be 2.
            EXPECT_EQ(lineas.join(u'\n').count(QStringLiteral("Error de la aplicación")), 1)
                << lineas.join(u'|').toStdString();
            EXPECT_TRUE(lineas.join(u'\n').contains(QStringLiteral("No se ha elegido la carpeta")))
                << lineas.join(u'|').toStdString();
            clic(boton(dialogo, QStringLiteral("Aceptar")));
        });
        clic(control(ventana(), QStringLiteral("BtnBackUp")));
    }
    QUENZA_EXPECT_EVENTUALLY(QApplication::activeModalWidget() == nullptr);
    EXPECT_TRUE(ventana().isEnabled());
}

// Makes one test per row, named after its nombre, which therefore has to be unique and free of
// blanks and accents. The same name ends up in the name of the picture taken of the window.
INSTANTIATE_TEST_SUITE_P(Ventana, DialogoDesdeLaVentana, ::testing::ValuesIn(dialogos()),
                         [](const ::testing::TestParamInfo<Dialogo> &fila) { return std::string(fila.param.nombre); });

} // namespace
} // namespace quenza::test
