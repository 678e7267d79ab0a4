/*
 * Stores and checks passwords and issues one-time tickets, all through rows in the AS_ tables.
 * Both ticket kinds work alike: the issuing method draws random text, stores its hash with user
 * and expiry and returns the text itself, which the table cannot give back later; the redeeming
 * method hashes the text it is given and deletes the matching row. A redemption counts when that
 * delete removed one row. User names pass through one normal form on the way in, so issuing and
 * redeeming agree on them.
 */
#include "appserver/Credentials.h"

#include "appserver/Database.h"
#include "appserver/PasswordHash.h"
#include "platform/Errors.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <openssl/rand.h>

namespace quenza::appserver {

namespace {

const QLatin1StringView TicketPrefix("QT1.");
const QLatin1StringView RenewalPrefix("QR1.");

// 32 random bytes in base64url after `prefix`.
QString randomTicket(QLatin1StringView prefix) {
    QByteArray random(32, '\0');
    // RAND_bytes returns 1 on success alone, and any other result must not produce a ticket.
    // Base64 of 32 bytes has 44 characters, the last of them padding, so 43 remain after the
    // prefix.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(random.data()), int(random.size())) != 1)
        throw Error(QStringLiteral("Cannot draw a random ticket"));
    return prefix +
           QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString ticketHash(const QString &ticket) {
    // No salt is added, so equal text gives an equal hash and the row can be found by comparing it
    // in SQL.
    return QString::fromLatin1(QCryptographicHash::hash(ticket.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString normalUser(const QString &user) {
    return user.trimmed().toUpper();
}

// A text column that is never NULL: no address is stored as an empty one.
QString addressText(const QString &address, qsizetype size) {
    // Issuing and redeeming must cut to the same size, or a longer address would never match its
    // stored form.
    return address.isEmpty() ? QStringLiteral("") : address.left(size);
}

} // namespace

bool Credentials::looksLikeTicket(const QString &text) {
    return text.startsWith(TicketPrefix);
}

bool Credentials::looksLikeRenewal(const QString &text) {
    return text.startsWith(RenewalPrefix);
}

void Credentials::setPassword(const QString &user, const QString &password, int iterations) {
    // The qualifier `password::` names the namespace although a parameter has the same name,
    // because lookup before `::` passes over variables.
    const QString hash = password::hash(password, iterations);
    // One list serves both statements: the INSERT names its columns in the order in which the
    // UPDATE uses its placeholders.
    const QVariantList values{hash, QDateTime::currentDateTime(), normalUser(user)};
    QSqlQuery update = m_database.run(
        QStringLiteral("UPDATE AS_CREDE SET PAS_HASH = ?, ACT_HORA = ?, ACT_ESTA = 'M' WHERE UPPER(COD_USUA) = ?"),
        values, QStringLiteral("Cannot store the password of %1").arg(user));
    if (update.numRowsAffected() > 0)
        return;
    m_database.run(
        QStringLiteral("INSERT INTO AS_CREDE (PAS_HASH, ACT_HORA, COD_USUA, ACT_ESTA) VALUES (?, ?, ?, 'A')"), values,
        QStringLiteral("Cannot store the password of %1").arg(user));
}

bool Credentials::verifyPassword(const QString &user, const QString &passwordText) {
    QSqlQuery query = m_database.run(QStringLiteral("SELECT PAS_HASH FROM AS_CREDE WHERE UPPER(COD_USUA) = ?"),
                                     {normalUser(user)}, QStringLiteral("Cannot read the credentials"));
    if (!query.next())
        return false;
    return password::verify(passwordText, query.value(0).toString());
}

QString Credentials::issueTicket(const QString &user) {
    const QString ticket = randomTicket(TicketPrefix);
    const QDateTime now = QDateTime::currentDateTime();
    // Clears the expired tickets of every user whenever a new one is issued. The strict `<` fits
    // the `>=` in redeemTicket: a ticket issued at 10:00:00 still counts at 10:02:00.
    m_database.run(QStringLiteral("DELETE FROM AS_TICKE WHERE EXP_HORA < ?"), {now},
                   QStringLiteral("Cannot purge the expired tickets"));
    m_database.run(QStringLiteral("INSERT INTO AS_TICKE (TIC_HASH, COD_USUA, EXP_HORA) VALUES (?, ?, ?)"),
                   {ticketHash(ticket), normalUser(user), now.addSecs(TicketLifetime.count())},
                   QStringLiteral("Cannot store the ticket"));
    return ticket;
}

bool Credentials::redeemTicket(const QString &user, const QString &ticket) {
    if (!looksLikeTicket(ticket))
        return false;
    // Deleting first makes the ticket single-use even when two sessions present it at once.
    QSqlQuery used =
        m_database.run(QStringLiteral("DELETE FROM AS_TICKE WHERE TIC_HASH = ? AND COD_USUA = ? AND EXP_HORA >= ?"),
                       {ticketHash(ticket), normalUser(user), QDateTime::currentDateTime()},
                       QStringLiteral("Cannot redeem the ticket"));
    // A wrong user or an expired ticket matches nothing and leaves the row where it is.
    return used.numRowsAffected() == 1;
}

QString Credentials::issueRenewal(const QString &user, const QString &workstation, const QString &peer,
                                  const QString &sessionId) {
    const QString ticket = randomTicket(RenewalPrefix);
    const QDateTime now = QDateTime::currentDateTime();
    m_database.run(QStringLiteral("DELETE FROM AS_RENOV WHERE EXP_HORA < ?"), {now},
                   QStringLiteral("Cannot purge the expired renewal tickets"));
    // The session id is stored so that dropRenewals can find the row; redeemRenewal does not
    // compare it.
    m_database.run(QStringLiteral("INSERT INTO AS_RENOV (REN_HASH, COD_USUA, DIR_EQUI, DIR_REMO, SES_IDEN, EXP_HORA) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   {ticketHash(ticket), normalUser(user), addressText(workstation, 40), addressText(peer, 46),
                    sessionId, now.addSecs(std::chrono::duration_cast<std::chrono::seconds>(RenewalLifetime).count())},
                   QStringLiteral("Cannot store the renewal ticket"));
    return ticket;
}

bool Credentials::redeemRenewal(const QString &user, const QString &workstation, const QString &peer,
                                const QString &ticket) {
    if (!looksLikeRenewal(ticket))
        return false;
    // As in redeemTicket, the delete is both the test and the use, here also tied to workstation
    // and peer.
    QSqlQuery used = m_database.run(
        QStringLiteral("DELETE FROM AS_RENOV WHERE REN_HASH = ? AND COD_USUA = ? AND DIR_EQUI = ? AND DIR_REMO = ? "
                       "AND EXP_HORA >= ?"),
        {ticketHash(ticket), normalUser(user), addressText(workstation, 40), addressText(peer, 46),
         QDateTime::currentDateTime()},
        QStringLiteral("Cannot redeem the renewal ticket"));
    return used.numRowsAffected() == 1;
}

void Credentials::dropRenewals(const QString &sessionId) {
    m_database.run(QStringLiteral("DELETE FROM AS_RENOV WHERE SES_IDEN = ?"), {sessionId},
                   QStringLiteral("Cannot drop the renewal tickets of the session"));
}

} // namespace quenza::appserver
