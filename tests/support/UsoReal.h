#pragma once

// Using a window as a person does: controls found by their objectName, real mouse clicks and keys,
// and the real modal dialogs that open inside a click answered from within their own event loop.

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <chrono>
#include <functional>

namespace quenza::test {

// Waits (processing events) until `cond` holds, for at most five seconds.
#define QUENZA_EXPECT_EVENTUALLY(cond) EXPECT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, 5000)) << #cond

// The control of that objectName below `raiz`; fails the test (and returns null) when there is none.
template <typename Control = QWidget> Control *control(const QObject &raiz, const QString &nombre) {
    auto *encontrado = raiz.findChild<Control *>(nombre);
    EXPECT_NE(encontrado, nullptr) << "no control " << nombre.toStdString();
    return encontrado;
}

// A left click in the middle of the widget, after checking that a person could click it there.
void clic(QWidget *widget);
// A double click in the middle of a list item's row.
void dobleClicFila(QWidget *vista, const QRect &fila);
// The button of a dialog whose text, without its '&' mnemonic, is `texto`; fails when none.
QAbstractButton *boton(const QWidget &dialogo, const QString &texto);
// Brings a page of a tab widget to the front by clicking its tab.
void elegirPestana(QWidget *pestanas, const QString &titulo);
// Clicks a menu bar's entry and then an entry of the menu that opens.
void elegirMenu(QWidget *barraMenu, const QString &menu, const QString &entrada);
// Replaces the text of a line edit by typing, as a person would.
void escribir(QWidget *cuadro, const QString &texto);
// The widget that has the keyboard focus, or the window itself.
QWidget *conFoco(QWidget &ventana);

// Saves a picture of the widget as <build>/outside-screenshots/<nombre>.png.
void guardarImagen(QWidget &widget, const QString &nombre);

// Answers the next modal dialog with this window title (or objectName) from inside its nested
// event loop: checks that it is enabled and holds the focus, then lets `responder` act on it.
// Armed before the click that opens the dialog. The destructor fails the test when no such dialog
// appeared; at the deadline a dialog still open is rejected, so that the test ends.
class AlAparecer final : public QObject {
public:
    AlAparecer(QString titulo, std::function<void(QWidget &dialogo)> responder,
               std::chrono::milliseconds plazo = std::chrono::seconds(20));
    ~AlAparecer() override;

    bool respondido() const { return m_respondido; }

private:
    void mirar();

    QString m_titulo;
    std::function<void(QWidget &)> m_responder;
    QTimer m_sondeo;
    int m_vueltasRestantes;
    bool m_respondido = false;
    QPointer<QWidget> m_respondidoA;
};

} // namespace quenza::test
