#pragma once

#include "host/HostOptions.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;

namespace quenza::host {

// True when the texts lack what signs a user on: the user code or the credential (DatoLogin3).
bool needsSignOn(const SessionTexts &texts);

// The host's sign-on: asks for the user and the password, trades them at the application server
// for a one-time ticket and keeps only the ticket. A refused sign-on shows the server's reason in
// the dialog, clears the password and lets the person try again.
class SignOnDialog final : public QDialog {
    Q_OBJECT

public:
    // Returns the ticket for (user, password) or raises with the reason.
    using TicketIssuer = std::function<QString(const QString &user, const QString &password)>;

    explicit SignOnDialog(TicketIssuer issuer, const QString &user = {}, QWidget *parent = nullptr);

    // Checks the entries and asks for the ticket; accepts the dialog when one was issued.
    void submit();

    // After acceptance: the user code as entered (trimmed, upper case) and its ticket.
    const QString &user() const { return m_signedOnUser; }
    const QString &ticket() const { return m_ticket; }
    // The reason shown for the last refusal; empty when none.
    QString errorText() const;

private:
    void showError(const QString &text);

    TicketIssuer m_issuer;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLabel *m_error;
    QString m_signedOnUser;
    QString m_ticket;
};

} // namespace quenza::host
