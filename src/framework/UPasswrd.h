#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// "Asignación de Contraseña": the user types a new password twice. The confirmation entry opens
// once the first one holds at least 8 characters; accepting checks that both are equal and long
// enough. The caller shows it modally and, on OK, takes the password with takePassword(); the
// dialog keeps no copy after that.
class TFrmPasswrd final : public QDialog {
    Q_OBJECT

public:
    static constexpr int MinimumLength = 8;

    explicit TFrmPasswrd(QWidget *parent = nullptr);
    ~TFrmPasswrd() override;

    // The accepted password; the dialog's entries are emptied.
    QString takePassword();

    QLineEdit *EdtPassIni;
    QLineEdit *EdtPassFin;
    QPushButton *BitBtnAceptar;
    QPushButton *BitBtnCancelar;

    // Handlers, public so that the process form and tests can run them as the events do.
    void EdtPassIniChange();
    // Raises quenza::Error when the entries differ or are too short; the dialog stays open.
    void BitBtnAceptarClick();

private:
    QString m_accepted;
};
