/*
 * Drives widgets with simulated mouse and key events and reports what a user could not have done
 * as test failures. The free functions find a target, check it and send the events to its centre.
 * A click that opens a modal dialog does not return until that dialog closes, so AlAparecer must
 * be created beforehand: its timer keeps firing inside the dialog's own event loop, where it
 * answers the dialog or, at the deadline, rejects it.
 */
#include "support/UsoReal.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>

namespace quenza::test {

namespace {

constexpr int SondeoMs = 10;

// Works on its own copy of the text. Every '&' goes, so "&Guardar" becomes "Guardar" and an
// escaped "&&" disappears entirely.
QString sinMnemonico(QString texto) {
    return texto.remove(QLatin1Char('&'));
}

} // namespace

void clic(QWidget *widget) {
    // A failed ASSERT leaves this function alone; the calling test goes on. The two checks below
    // do not return, so the click is still sent to a hidden or disabled widget.
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible()) << widget->objectName().toStdString() << " is not visible";
    EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString() << " is not enabled";
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The row rectangle must be in the coordinates of vista, because its centre is used unchanged as
// the click position.
void dobleClicFila(QWidget *vista, const QRect &fila) {
    ASSERT_NE(vista, nullptr);
    EXPECT_TRUE(vista->isVisible() && vista->isEnabled()) << vista->objectName().toStdString();
    // A double click is a press, a release, a second press that Qt reports as a double click, and a release.
    QTest::mouseClick(vista, Qt::LeftButton, {}, fila.center());
    QTest::mouseDClick(vista, Qt::LeftButton, {}, fila.center());
}

QAbstractButton *boton(const QWidget &dialogo, const QString &texto) {
    for (QAbstractButton *candidato : dialogo.findChildren<QAbstractButton *>()) {
        // Hidden buttons are skipped, so one with the same text on a page not showing is not
        // returned. The failure message below lists hidden ones as well, with their '&' kept.
        if (candidato->isVisible() && sinMnemonico(candidato->text()) == texto)
            return candidato;
    }
    QStringList vistos;
    for (QAbstractButton *candidato : dialogo.findChildren<QAbstractButton *>())
        vistos.append(candidato->text());
    ADD_FAILURE() << "no button '" << texto.toStdString() << "' in " << dialogo.windowTitle().toStdString()
                  << "; buttons: " << vistos.join(QStringLiteral(", ")).toStdString();
    return nullptr;
}

void elegirPestana(QWidget *pestanas, const QString &titulo) {
    auto *tabs = qobject_cast<QTabWidget *>(pestanas);
    ASSERT_NE(tabs, nullptr);
    QTabBar *barra = tabs->tabBar();
    for (int indice = 0; indice < barra->count(); ++indice) {
        // Compared with the raw tab text: unlike for buttons and menus, a '&' in the title must be
        // given.
        if (barra->tabText(indice) == titulo) {
            EXPECT_TRUE(barra->isVisible() && barra->isEnabled());
            QTest::mouseClick(barra, Qt::LeftButton, {}, barra->tabRect(indice).center());
            EXPECT_EQ(tabs->currentIndex(), indice) << titulo.toStdString();
            return;
        }
    }
    ADD_FAILURE() << "no tab " << titulo.toStdString();
}

void elegirMenu(QWidget *barraMenu, const QString &menu, const QString &entrada) {
    auto *barra = qobject_cast<QMenuBar *>(barraMenu);
    ASSERT_NE(barra, nullptr);
    QMenu *abierto = nullptr;
    for (QAction *accion : barra->actions()) {
        if (accion->menu() && sinMnemonico(accion->text()) == menu) {
            QTest::mouseClick(barra, Qt::LeftButton, {}, barra->actionGeometry(accion).center());
            abierto = accion->menu();
        }
    }
    ASSERT_NE(abierto, nullptr) << "no menu " << menu.toStdString();
    // Waiting processes events until the popup is on screen; its entries are clicked by position,
    // so it has to be showing first.
    ASSERT_TRUE(QTest::qWaitFor([abierto] { return abierto->isVisible(); }, 5000)) << menu.toStdString();
    for (QAction *accion : abierto->actions()) {
        if (sinMnemonico(accion->text()) == entrada) {
            EXPECT_TRUE(accion->isVisible() && accion->isEnabled()) << entrada.toStdString();
            QTest::mouseClick(abierto, Qt::LeftButton, {}, abierto->actionGeometry(accion).center());
            return;
        }
    }
    // Without this the popup would stay open and take the mouse events of the steps that follow.
    abierto->close();
    ADD_FAILURE() << "no entry " << entrada.toStdString() << " in menu " << menu.toStdString();
}

void escribir(QWidget *cuadro, const QString &texto) {
    ASSERT_NE(cuadro, nullptr);
    clic(cuadro);
    // Ctrl+A selects the old text so that the first typed key replaces it. Other widgets receive
    // the keys at their cursor. With an empty texto nothing is typed and the old text remains.
    if (auto *linea = qobject_cast<QLineEdit *>(cuadro))
        QTest::keyClick(linea, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(cuadro, texto);
}

QWidget *conFoco(QWidget &ventana) {
    // This is the child that holds the focus within its window, even while the window itself is
    // not active.
    QWidget *foco = ventana.focusWidget();
    return foco ? foco : &ventana;
}

void guardarImagen(QWidget &widget, const QString &nombre) {
    const QString carpeta = buildDir() + QStringLiteral("/outside-screenshots");
    QDir().mkpath(carpeta);
    // The picture covers the whole top-level window containing the widget. A file of the same name
    // is overwritten.
    EXPECT_TRUE(widget.window()->grab().save(carpeta + QLatin1Char('/') + nombre + QStringLiteral(".png"), "PNG"))
        << nombre.toStdString();
}

// The deadline is counted in timer turns: the default 20 seconds become 20000 / 10 = 2000 turns.
// Turns that come late stretch it.
AlAparecer::AlAparecer(QString titulo, std::function<void(QWidget &dialogo)> responder, std::chrono::milliseconds plazo)
    : m_titulo(std::move(titulo))
    , m_responder(std::move(responder))
    , m_vueltasRestantes(int(plazo.count() / SondeoMs)) {
    m_sondeo.setInterval(SondeoMs);
    connect(&m_sondeo, &QTimer::timeout, this, &AlAparecer::mirar);
    m_sondeo.start();
}

AlAparecer::~AlAparecer() {
    m_sondeo.stop();
    EXPECT_TRUE(m_respondido) << "no dialog '" << m_titulo.toStdString() << "' appeared";
}

// Runs on each timer turn, in two phases: waiting for the dialog, then waiting for it to close.
// Both draw on the same count, so a dialog answered after 1500 of 2000 turns has 500 left to
// close.
void AlAparecer::mirar() {
    QWidget *dialogo = QApplication::activeModalWidget();
    if (m_respondido) {
        // Answered: wait for the dialog to close; one that does not is rejected at the deadline.
        if (!m_respondidoA || !m_respondidoA->isVisible()) {
            m_sondeo.stop();
        } else if (--m_vueltasRestantes <= 0) {
            // Rejects whatever is modal now (a question the answer opened, then the dialog itself).
            auto *abierto = qobject_cast<QDialog *>(dialogo);
            ADD_FAILURE() << "'" << m_titulo.toStdString() << "' did not close when answered; rejecting '"
                          << (dialogo ? dialogo->windowTitle().toStdString() : std::string()) << "'";
            if (abierto)
                abierto->reject();
            else if (dialogo)
                dialogo->close();
            // The next turn counts this down to 0 and rejects again, so stacked modal windows are
            // removed one per turn, each with its own failure.
            m_vueltasRestantes = 1;
        }
        return;
    }
    if (dialogo && (dialogo->windowTitle() == m_titulo || dialogo->objectName() == m_titulo)) {
        // Set before the waits below, which process events: a nested call would then take the
        // answered branch and not answer twice.
        m_respondido = true;
        // The QPointer turns null if the dialog is deleted, which the closing phase treats as
        // closed.
        m_respondidoA = dialogo;
        EXPECT_TRUE(dialogo->isEnabled()) << m_titulo.toStdString() << " opened disabled";
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialogo)) << m_titulo.toStdString() << " is not the active window";
        EXPECT_TRUE(QTest::qWaitFor(
            [dialogo] {
                return dialogo->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == dialogo;
            },
            5000))
            << m_titulo.toStdString() << " does not hold the focus";
        // The answer runs on its own turn of the loop, so that this watch goes on meanwhile and can
        // reject a question the answer opens and nobody expected.
        QTimer::singleShot(0, this, [this] {
            // The dialog may have been deleted before this turn came; then the responder is not
            // called.
            if (m_respondidoA)
                m_responder(*m_respondidoA);
        });
        return;
    }
    if (--m_vueltasRestantes > 0)
        return;
    // Other modal windows are tolerated until the deadline. Rejecting the one showing lets the
    // blocked click return, and the destructor then reports the missing dialog as well.
    m_sondeo.stop();
    if (auto *abierto = qobject_cast<QDialog *>(dialogo)) {
        ADD_FAILURE() << "waited for '" << m_titulo.toStdString() << "' but '" << abierto->windowTitle().toStdString()
                      << "' is showing; rejected it";
        abierto->reject();
    }
}

} // namespace quenza::test
