/*
 * Turns a password into a self-describing text and checks a password against such a text. Both
 * paths go through derive(), which runs PBKDF2 over the UTF-8 form of the password: hash() gives
 * it a fresh random salt, verify() the salt and iteration count parsed from the stored text.
 * Malformed text yields false, while a failure inside OpenSSL raises Error on either path.
 */
#include "appserver/PasswordHash.h"

#include "platform/Errors.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace quenza::appserver::password {

namespace {

constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;
const QLatin1StringView Scheme("pbkdf2-sha256");

QByteArray derive(const QString &password, const QByteArray &salt, int iterations) {
    const QByteArray secret = password.toUtf8();
    QByteArray out(HashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), HashBytes, reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw Error(QStringLiteral("Cannot derive the password hash"));
    return out;
}

} // namespace

QString hash(const QString &password, int iterations) {
    QByteArray salt(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), SaltBytes) != 1)
        throw Error(QStringLiteral("Cannot draw a random salt"));
    // Base64 and decimal digits never contain '$', so splitting this text again gives exactly four
    // parts.
    return QStringList{Scheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(derive(password, salt, iterations).toBase64())}
        .join(QLatin1Char('$'));
}

bool verify(const QString &password, const QString &stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != Scheme)
        return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    // The comparison below reads HashBytes from both buffers, so a value of another length must be
    // turned away first.
    if (expected.size() != HashBytes)
        return false;
    const QByteArray actual = derive(password, salt, iterations);
    return CRYPTO_memcmp(actual.constData(), expected.constData(), HashBytes) == 0;
}

} // namespace quenza::appserver::password
