/*
 * Decides whether a sign-on is needed and runs the form that performs it. The OK button leads to
 * submit(), which checks the two fields, calls the issuer and closes the dialog only once a ticket
 * has come back. Each failure goes through showError() and leaves the dialog open for another
 * attempt. Callers read the user and the ticket after the dialog was accepted.
 */
#include "host/SignOnDialog.h"

#include "platform/Errors.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace quenza::host {

bool needsSignOn(const SessionTexts &texts) {
    // Only the user code is trimmed: a code of three blanks counts as missing, a credential of
    // three blanks as given.
    return texts.codigoUsuario.trimmed().isEmpty() || texts.datoLogin3.isEmpty();
}

SignOnDialog::SignOnDialog(TicketIssuer issuer, const QString &user, QWidget *parent)
    : QDialog(parent)
    , m_issuer(std::move(issuer))
    , m_user(new QLineEdit(user.trimmed(), this))
    , m_password(new QLineEdit(this))
    , m_error(new QLabel(this)) {
    setObjectName(QStringLiteral("SignOnDialog"));
    setWindowTitle(QStringLiteral("Quenza - Iniciar sesión"));
    m_user->setObjectName(QStringLiteral("EdtUsuario"));
    m_password->setObjectName(QStringLiteral("EdtClave"));
    m_password->setEchoMode(QLineEdit::Password);
    m_error->setObjectName(QStringLiteral("LblError"));
    m_error->setWordWrap(true);
    m_error->setMinimumWidth(360); // wraps a long reason into lines of a readable length
    m_error->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_error->hide();

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Usuario:"), m_user);
    fields->addRow(QStringLiteral("&Contraseña:"), m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    // OK goes to submit() and not straight to accept(), so pressing it cannot close the dialog
    // without a ticket.
    connect(buttons, &QDialogButtonBox::accepted, this, &SignOnDialog::submit);
    connect(buttons, &QDialogButtonBox::rejected, this, &SignOnDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    (user.trimmed().isEmpty() ? m_user : m_password)->setFocus();
}

void SignOnDialog::submit() {
    // An entry of " ana " becomes "ANA", both for the issuer and for user().
    const QString user = m_user->text().trimmed().toUpper();
    if (user.isEmpty()) {
        showError(QStringLiteral("Escriba el código de usuario."));
        m_user->setFocus();
        return;
    }
    if (m_password->text().isEmpty()) {
        showError(QStringLiteral("Escriba la contraseña."));
        m_password->setFocus();
        return;
    }
    try {
        // The password is passed exactly as typed. If the issuer raises, m_ticket and
        // m_signedOnUser keep their earlier values.
        m_ticket = m_issuer(user, m_password->text());
    } catch (const std::exception &error) {
        m_password->clear();
        m_password->setFocus();
        showError(messageOf(error));
        return;
    }
    m_password->clear();
    m_signedOnUser = user;
    accept();
}

QString SignOnDialog::errorText() const {
    // isHidden() reflects the explicit hide() and show() calls, so the reason can be read even
    // while the dialog itself is not on screen.
    return m_error->isHidden() ? QString() : m_error->text();
}

void SignOnDialog::showError(const QString &text) {
    m_error->setText(text);
    m_error->show();
    // A top-level window does not grow for a wrapped label by itself: give it the height that
    // all the lines need at the dialog's width.
    layout()->activate();
    const int needed = heightForWidth(width());
    if (needed > height())
        resize(width(), needed);
}

} // namespace quenza::host
