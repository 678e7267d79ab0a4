/*
 * Makes a self-signed certificate and its private key with one run of the openssl tool, which
 * writes both into the given folder under fixed names, so a second call there replaces the first
 * pair.
 */
#include "support/ftp/SelfSignedCertificate.h"

#include <QProcess>

#include <stdexcept>

namespace quenza::test {

SelfSignedCertificate SelfSignedCertificate::create(const QString &folder, const QStringList &addresses) {
    QString names = QStringLiteral("subjectAltName=DNS:localhost");
    for (const QString &address : addresses)
        names += QStringLiteral(",IP:") + address;
    SelfSignedCertificate result{folder + QStringLiteral("/cert.pem"), folder + QStringLiteral("/key.pem")};
    QProcess openssl;
    // openssl reports errors on standard error; merging brings them into the exception text below.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // An EC key keeps generation fast; two days are plenty for one test run.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"), names, QStringLiteral("-keyout"),
                   result.privateKeyFile, QStringLiteral("-out"), result.certificateFile});
    // The wait also fails when openssl cannot be started; errorString() then gives the reason, as
    // there is no output.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        throw std::runtime_error("Cannot create a test certificate with openssl: " +
                                 openssl.errorString().toStdString() + ": " + openssl.readAll().toStdString());
    return result;
}

} // namespace quenza::test
