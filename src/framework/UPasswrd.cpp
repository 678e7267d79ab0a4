/*
 * Collects a new password typed twice and hands it to the caller. Each change of the first entry
 * decides whether the second is open; the accept button compares both, checks the length and keeps
 * a copy before closing the dialog as accepted. takePassword() then moves that copy out, so it
 * yields a password only after an accept.
 */
#include "framework/UPasswrd.h"

#include "platform/Errors.h"
#include "platform/Guarded.h"

#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <utility>

namespace {

QLineEdit *passwordEntry(QWidget *parent, const QString &name, const QRect &geometry) {
    auto *entry = new QLineEdit(parent);
    entry->setObjectName(name);
    entry->setGeometry(geometry);
    entry->setEchoMode(QLineEdit::Password);
    // Each character shows as "*", as the suite's other password entries do.
    entry->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    return entry;
}

} // namespace

TFrmPasswrd::TFrmPasswrd(QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FrmPasswrd"));
    setWindowTitle(QStringLiteral("Asignación de Contraseña"));
    setFixedSize(248, 96);

    EdtPassIni = passwordEntry(this, QStringLiteral("EdtPassIni"), QRect(32, 16, 89, 21));
    EdtPassFin = passwordEntry(this, QStringLiteral("EdtPassFin"), QRect(32, 56, 89, 21));
    BitBtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BitBtnAceptar->setObjectName(QStringLiteral("BitBtnAceptar"));
    BitBtnAceptar->setGeometry(152, 16, 75, 25);
    BitBtnAceptar->setDefault(true);
    BitBtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BitBtnCancelar->setObjectName(QStringLiteral("BitBtnCancelar"));
    BitBtnCancelar->setGeometry(152, 54, 75, 25);

    connect(EdtPassIni, &QLineEdit::textChanged, this, quenza::guarded(this, &TFrmPasswrd::EdtPassIniChange));
    connect(BitBtnAceptar, &QPushButton::clicked, this, quenza::guarded(this, &TFrmPasswrd::BitBtnAceptarClick));
    connect(BitBtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // No textChanged has fired yet, so this call sets the starting state: the second entry
    // disabled and silver.
    EdtPassIniChange();
}

TFrmPasswrd::~TFrmPasswrd() {
    // Clearing a filled entry emits textChanged, so EdtPassIniChange still runs here and uses
    // EdtPassFin; both entries exist until the base destructor deletes the children.
    EdtPassIni->clear();
    EdtPassFin->clear();
}

void TFrmPasswrd::EdtPassIniChange() {
    // Seven characters keep the second entry closed, eight open it. Text already typed there stays
    // when it closes again.
    const bool longEnough = EdtPassIni->text().size() >= MinimumLength;
    EdtPassFin->setEnabled(longEnough);
    QPalette palette = EdtPassFin->palette();
    // A disabled entry would otherwise take the palette's disabled base; the silver is set for both
    // groups so it shows.
    const QColor background =
        longEnough ? EdtPassIni->palette().color(QPalette::Active, QPalette::Base) : QColor(0xC0, 0xC0, 0xC0);
    palette.setColor(QPalette::Active, QPalette::Base, background);
    palette.setColor(QPalette::Inactive, QPalette::Base, background);
    palette.setColor(QPalette::Disabled, QPalette::Base, background);
    EdtPassFin->setPalette(palette);
}

void TFrmPasswrd::BitBtnAceptarClick() {
    const QString typed = EdtPassIni->text();
    // Compared before the length: "abc" against an empty entry reports the mismatch, two empty
    // entries report the length.
    if (typed != EdtPassFin->text())
        throw quenza::Error(QStringLiteral("Las contraseñas no coinciden por favor verifique..."));
    if (typed.size() < MinimumLength)
        throw quenza::Error(QStringLiteral("La longitud de la contraseña debe ser minimo de 8 caracteres"));
    m_accepted = typed;
    accept();
}

QString TFrmPasswrd::takePassword() {
    // The exchange leaves m_accepted empty, so a second call returns an empty string.
    QString password = std::exchange(m_accepted, QString());
    EdtPassIni->clear();
    EdtPassFin->clear();
    return password;
}
