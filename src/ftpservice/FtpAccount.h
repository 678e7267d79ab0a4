#pragma once

#include <QString>

#include <tuple>

namespace quenza::ftpservice {

// The FTP server and credentials of one request. Connections are kept per key (host, port, user);
// the password travels with the account but never appears in its display name.
struct FtpAccount {
    QString host;
    int port = 21;
    QString user;
    QString password;

    struct Key {
        QString host;
        int port = 21;
        QString user;
        friend bool operator<(const Key &a, const Key &b) {
            return std::tie(a.host, a.port, a.user) < std::tie(b.host, b.port, b.user);
        }
        friend bool operator==(const Key &a, const Key &b) = default;
    };

    Key key() const { return {host.toLower(), port, user}; }

    // "user@host:port", for logs and messages.
    QString displayName() const { return user + u'@' + host + u':' + QString::number(port); }
};

} // namespace quenza::ftpservice
