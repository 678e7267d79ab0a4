/*
 * Encrypts short texts with AES-256-GCM under a key kept in a file, and ties each one to an owner.
 * The constructor loads the key or creates it on first use. seal() produces "enc1:", the owner, a
 * colon and the base64 of nonce, ciphertext and tag; open() takes that text apart and returns the
 * plain text only if the tag matches. The owner stays readable but is authenticated too, so
 * changing it makes open() fail.
 */
#include "appserver/SecretBox.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace quenza::appserver {

namespace {

constexpr int KeyBytes = 32;
// OpenSSL's default nonce length for GCM, which is why no call sets it. Another value would need
// such a call in both seal() and open().
constexpr int NonceBytes = 12;
constexpr int TagBytes = 16;
const QLatin1StringView Prefix("enc1:");

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        throw OutOfMemoryError(QStringLiteral("Cannot allocate a cipher context"));
    return context;
}

unsigned char *bytes(QByteArray &array) {
    return reinterpret_cast<unsigned char *>(array.data());
}
const unsigned char *bytes(const QByteArray &array) {
    return reinterpret_cast<const unsigned char *>(array.constData());
}

// A key file that exists but cannot be used raises an error and is never replaced, because a new
// key would make everything sealed under the old one unreadable.
QByteArray loadOrCreateKey(const QString &keyFile) {
    QFile file(keyFile);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot read the server key %1: %2").arg(keyFile, file.errorString()));
        const QByteArray key = QByteArray::fromBase64(file.readAll().trimmed());
        if (key.size() != KeyBytes)
            throw Error(QStringLiteral("The server key %1 holds no key").arg(keyFile));
        return key;
    }
    const QString folder = QFileInfo(keyFile).absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Cannot create the server folder %1").arg(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray key(KeyBytes, '\0');
    if (RAND_bytes(bytes(key), KeyBytes) != 1)
        throw Error(QStringLiteral("Cannot draw a random server key"));
    // Written aside and then linked into place, which fails when the file already exists: two
    // sessions starting at once end up with the one key that won, never with two.
    QTemporaryFile temporary(keyFile + QStringLiteral(".XXXXXX"));
    // The permissions are narrowed before the key is written, and the flush comes before the link,
    // so the final name never leads to a partly written key.
    if (!temporary.open() || !temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        temporary.write(key.toBase64() + '\n') < 0 || !temporary.flush())
        throw Error(QStringLiteral("Cannot write the server key %1: %2").arg(keyFile, temporary.errorString()));
    // The link is a second name for the same file, so the key stays in place when QTemporaryFile
    // removes the temporary name.
    if (::link(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(keyFile).constData()) != 0) {
        if (errno != EEXIST)
            throw OSError::fromErrno(QStringLiteral("Cannot write the server key ") + keyFile);
        // Another process won, so its key is read through the branch for an existing file and the
        // one drawn here is dropped.
        return loadOrCreateKey(keyFile);
    }
    return key;
}

} // namespace

SecretBox::SecretBox(const QString &keyFile)
    : m_key(loadOrCreateKey(keyFile)) {}

// The owner must not contain a colon: "a:b" would be read back as "a", and open() would then
// refuse the value.
QString SecretBox::seal(const QString &plainText, const QString &owner) const {
    const QByteArray plain = plainText.toUtf8();
    const QByteArray aad = owner.toUtf8();
    // One buffer holds all three parts. A 5-byte text takes 12 + 5 + 16 = 33 bytes, or 44 base64
    // characters. GCM does not pad, so the tag starts right after plain.size() bytes of
    // ciphertext.
    QByteArray out(NonceBytes + plain.size() + TagBytes, '\0');
    if (RAND_bytes(bytes(out), NonceBytes) != 1)
        throw Error(QStringLiteral("Cannot draw a random nonce"));
    CipherContext context = newContext();
    int length = 0;
    unsigned char *cipher = bytes(out) + NonceBytes;
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(m_key), bytes(out)) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(aad), int(aad.size())) != 1 ||
        EVP_EncryptUpdate(context.get(), cipher, &length, bytes(plain), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, cipher + plain.size()) != 1)
        throw Error(QStringLiteral("Cannot encrypt a secret"));
    return Prefix + owner + QLatin1Char(':') + QString::fromLatin1(out.toBase64());
}

// Checks only the form, not the key or the tag. An empty owner passes, but "enc1:" without a
// second colon does not.
bool SecretBox::isSealed(const QString &stored) {
    return stored.startsWith(Prefix) && stored.indexOf(QLatin1Char(':'), Prefix.size()) > 0;
}

QString SecretBox::ownerOf(const QString &stored) {
    if (!isSealed(stored))
        return {};
    return stored.mid(Prefix.size(), stored.indexOf(QLatin1Char(':'), Prefix.size()) - Prefix.size());
}

QString SecretBox::open(const QString &stored) const {
    if (!isSealed(stored))
        throw Error(QStringLiteral("The value is not an encrypted secret"));
    const QString owner = ownerOf(stored);
    const QByteArray aad = owner.toUtf8();
    QByteArray data = QByteArray::fromBase64(stored.mid(Prefix.size() + owner.size() + 1).toLatin1());
    // Exactly 28 bytes is valid and opens to an empty text. Anything shorter would make cipherSize
    // negative.
    if (data.size() < NonceBytes + TagBytes)
        throw Error(QStringLiteral("The encrypted secret is truncated"));
    const int cipherSize = int(data.size()) - NonceBytes - TagBytes;
    QByteArray plain(cipherSize, '\0');
    CipherContext context = newContext();
    int length = 0;
    int finalLength = 0;
    unsigned char *cipher = bytes(data) + NonceBytes;
    // The tag must be set before the final call, which is the one that checks it. Until then the
    // decrypted bytes are unproven, so they leave this method only after the whole chain has
    // succeeded.
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(m_key), bytes(data)) != 1 ||
        EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(aad), int(aad.size())) != 1 ||
        EVP_DecryptUpdate(context.get(), bytes(plain), &length, cipher, cipherSize) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, TagBytes, cipher + cipherSize) != 1 ||
        EVP_DecryptFinal_ex(context.get(), bytes(plain) + length, &finalLength) != 1)
        throw Error(QStringLiteral("The encrypted secret does not authenticate"));
    return QString::fromUtf8(plain);
}

} // namespace quenza::appserver
