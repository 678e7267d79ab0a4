#pragma once

#include <QString>
#include <QStringList>

namespace quenza::test {

// A throw-away certificate for localhost and given addresses (127.0.0.1 by default), made with the openssl tool. The
// certificate is its own CA: a client that trusts certificateFile verifies the server that presents it.
struct SelfSignedCertificate {
    QString certificateFile;
    QString privateKeyFile;

    // Writes cert.pem and key.pem into folder, valid for localhost and each of the IP addresses.
    // Throws std::runtime_error with openssl's output.
    static SelfSignedCertificate create(const QString &folder,
                                        const QStringList &addresses = {QStringLiteral("127.0.0.1")});
};

} // namespace quenza::test
