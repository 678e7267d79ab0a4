#pragma once

#include <QString>

namespace quenza::test {

// A throw-away certificate for 127.0.0.1 and localhost, made with the openssl tool. The certificate
// is its own CA: a client that trusts certificateFile verifies the server that presents it.
struct SelfSignedCertificate {
    QString certificateFile;
    QString privateKeyFile;

    // Writes cert.pem and key.pem into folder. Throws std::runtime_error with openssl's output.
    static SelfSignedCertificate create(const QString &folder);
};

} // namespace quenza::test
