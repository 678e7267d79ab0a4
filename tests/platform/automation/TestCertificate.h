#pragma once

#include <QString>

namespace quenza::test {

// A self-signed certificate for the name "localhost" (not its address) with its private key, written as PEM files
// into a folder; the certificate doubles as the authority a client trusts.
struct TestCertificate {
    QString certificateFile;
    QString privateKeyFile;
};

TestCertificate makeTestCertificate(const QString &folder);

} // namespace quenza::test
