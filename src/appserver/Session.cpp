/*
 * Holds one session's user, companies and held consecutive numbers in memory. A non-empty user
 * name is what marks the session as signed on, so signOn fills the fields and signOff empties
 * them. The permission checks read the company list given at sign-on, not the database.
 */
#include "appserver/Session.h"

#include "platform/Errors.h"

namespace quenza::appserver {

void Session::signOn(const QString &user, const QString &id, const QList<Company> &companies, int currentCompany) {
    m_user = user;
    m_id = id;
    m_companies = companies;
    m_currentCompany = currentCompany;
}

// Replacing the whole object also drops the held numbers, so none passes to the next user.
void Session::signOff() {
    *this = Session();
}

bool Session::hasCompany(int code) const {
    return std::any_of(m_companies.begin(), m_companies.end(), [code](const Company &c) { return c.code == code; });
}

// A refusal throws before the assignment, so the current company stays as it was.
void Session::selectCompany(int code) {
    requireSignOn();
    if (!hasCompany(code))
        throw Error(QStringLiteral("El usuario %1 no tiene permiso de acceso a la empresa %2.").arg(m_user).arg(code));
    m_currentCompany = code;
}

QString Session::companyOwner(int code) {
    return QStringLiteral("E") + QString::number(code);
}

// Trimmed and upper-cased, so " ana" and "ANA" share the tag "UANA".
QString Session::userOwner(const QString &user) {
    return QStringLiteral("U") + user.trimmed().toUpper();
}

bool Session::mayReadSecretsOf(const QString &owner) const {
    if (!isSignedOn())
        return false;
    if (owner == userOwner(m_user))
        return true;
    return std::any_of(m_companies.begin(), m_companies.end(),
                       [&](const Company &c) { return owner == companyOwner(c.code); });
}

std::optional<qint64> Session::heldNumber(const QString &counter) const {
    const auto held = m_heldNumbers.constFind(counter);
    return held == m_heldNumbers.constEnd() ? std::nullopt : std::optional<qint64>(*held);
}

void Session::holdNumber(const QString &counter, qint64 value) {
    m_heldNumbers.insert(counter, value);
}

bool Session::releaseNumber(const QString &counter) {
    return m_heldNumbers.remove(counter) > 0;
}

void Session::requireSignOn() const {
    if (!isSignedOn())
        throw Error(QStringLiteral("No ha iniciado sesión en el servidor de aplicaciones."));
}

} // namespace quenza::appserver
