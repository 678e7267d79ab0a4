#pragma once

#include <QString>
#include <QVariantList>

namespace quenza::appserver {

class Database;
class ServerConfig;
class Session;

// The sign-on of ProgramLogin. The request is the module's array of 8 values:
//   0 database profile, 1 user code, 2 password or one-time ticket, 3 user type letter,
//   4 starting company, 5 program code, 6 the machine's address, 7 connection kind.
// The answer has 16 elements: 0 engine ("SQLITE"/"PG"), 1 database name, 2 database server,
// 3 refusal message, 4 access refused, 5 (unused, false), 6 the user has companies, 7 company codes
// and 8 company names (comma texts), 9 server version, 10 server date, 11 starting company + user
// type + permission letters, 12 (unused, empty), 13 short date format, 14 worker threads,
// 15 tracing.
//
// Result: 0 the request was judged (element 4 tells whether access is granted); 1 the sign-on
// failed (unknown user or wrong password; the message goes to the error text); 2 the sign-on
// cannot be confirmed (no credential, or a ticket that is unknown, used or expired). Only result
// 0 with access granted signs the session on; with any other answer it stays anonymous. Failed
// proofs go through the server's SignOnBrake: answered late, then refused unchecked for a while.
// The credential may also be a renewal ticket the server issued to an earlier sign-on of the
// session (Credentials); a sign-on that succeeds issues one when the caller can receive it.
class SignOn {
public:
    struct Answer {
        int result = 1;
        QVariantList data;
        QString error;
        QString renewal; // the renewal ticket of a session signed on (Credentials)
    };

    // `peer`: the caller's address, as the server saw it (empty in process).
    SignOn(Database &database, const ServerConfig &config, const QString &peer)
        : m_database(database)
        , m_config(config)
        , m_peer(peer) {}

    // `withRenewal`: whether the caller takes a renewal ticket back; none is issued otherwise.
    Answer programLogin(const QVariantList &request, Session &session, bool withRenewal);

private:
    Database &m_database;
    const ServerConfig &m_config;
    QString m_peer;
};

} // namespace quenza::appserver
