#pragma once

#include <QWidget>

class QLabel;

// The module's main window, the one the host shows in its frame. The load creates it, owned by the
// application object, as a child of the host's window; the unload closes and destroys it.
class TFrmVaZeduv final : public QWidget {
    Q_OBJECT

public:
    explicit TFrmVaZeduv(QWidget *parent = nullptr);
    ~TFrmVaZeduv() override;

    // Size limits the host sets as its frame changes: at most Alto - 18 pixels high and
    // Ancho - 2 pixels wide (never below zero nor above what a widget accepts).
    void CambiarAltura(int Alto);
    void CambiarTamano(int Alto, int Ancho);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *LblTitulo;
};

// The module-wide instance, set while the module is loaded.
extern TFrmVaZeduv *FrmVaZeduv;
