#pragma once

#include <QString>

#include <chrono>

namespace quenza::appserver {

class Database;

// The ways a user proves who they are to the server, kept in its internal tables: a password
// (AS_CREDE, as a PBKDF2 hash) or a one-time sign-on ticket (AS_TICKE).
//
// Ticket: a host that has signed the user on itself (checked the password) asks the server for a
// ticket and hands it to the module as DatoLogin3 instead of the password. The text is
// "QT1." followed by 43 base64url characters (32 random bytes). The server keeps only its SHA-256,
// with the user it was issued for and its expiry; it is accepted once, for that user, before it
// expires, and deleted when used.
//
// Renewal ticket: issued to a session when it signs on, so that the workstation can sign the
// session on again by itself after the server lost it (a restart) without keeping the password or
// the one-time ticket it signed on with. The text is "QR1." and 43 base64url characters. The
// server keeps only its SHA-256 (AS_RENOV), with the user, the workstation the sign-on named, the
// address it came from, the session and its expiry; it is accepted once, for that user from that
// workstation and address, before it expires, and each sign-on with it issues the next one. A
// session's tickets go when it signs off.
class Credentials {
public:
    static constexpr std::chrono::seconds TicketLifetime{120};
    static constexpr std::chrono::hours RenewalLifetime{12};
    static bool looksLikeTicket(const QString &text);
    static bool looksLikeRenewal(const QString &text);

    explicit Credentials(Database &database)
        : m_database(database) {}

    void setPassword(const QString &user, const QString &password, int iterations);
    // False for an unknown user as for a wrong password.
    bool verifyPassword(const QString &user, const QString &password);

    // Raises DatabaseError when the ticket cannot be stored.
    QString issueTicket(const QString &user);
    // Uses the ticket up; false when it is unknown, expired or issued for another user.
    bool redeemTicket(const QString &user, const QString &ticket);

    // `workstation`: the address the sign-on named; `peer`: the one it came from (empty in process).
    QString issueRenewal(const QString &user, const QString &workstation, const QString &peer,
                         const QString &sessionId);
    // Uses the renewal ticket up; false when it is unknown, expired, or not this user's from there.
    bool redeemRenewal(const QString &user, const QString &workstation, const QString &peer, const QString &ticket);
    void dropRenewals(const QString &sessionId);

private:
    Database &m_database;
};

} // namespace quenza::appserver
