/*
 * Encrypts and authenticates secrets under a per-user key kept in a file. Both directions load the
 * key afresh through loadKey(), which creates the folder and the file when they do not exist yet,
 * and then run AES-256-GCM in a context that frees itself. protect() joins header, nonce,
 * ciphertext and tag into one array; unprotect() checks the header, finds the other pieces by
 * their offsets and returns the plaintext after the tag has matched. Failures are reported by
 * throwing.
 */
#include "platform/DataProtection.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace quenza {

namespace {

constexpr char magic[] = {'Q', 'Z', 'D', 'P'};
constexpr char version = 1;
// Four magic bytes and the version byte, 5 in all. Both directions pass exactly this many leading
// bytes of the blob to GCM as authenticated but unencrypted data, so the two must agree on it.
constexpr int headerSize = sizeof(magic) + 1;
constexpr int keySize = 32;
constexpr int nonceSize = 12;
constexpr int tagSize = 16;

QByteArray header() {
    return QByteArray(magic, sizeof(magic)) + version;
}

// Key bytes that are wiped from memory when they go out of scope.
class Key final {
public:
    explicit Key(QByteArray bytes)
        : m_bytes(std::move(bytes)) {}
    // The non-const data() would detach from a shared buffer and wipe a mere copy, so the bytes
    // handed to a Key must have no other holder.
    ~Key() { OPENSSL_cleanse(m_bytes.data(), size_t(m_bytes.size())); }
    // With no copies there is one buffer to wipe. loadKey() can still return a Key by value
    // because the object is built directly in the caller's variable.
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    const unsigned char *data() const { return reinterpret_cast<const unsigned char *>(m_bytes.constData()); }

private:
    QByteArray m_bytes;
};

// Takes the oldest entry off OpenSSL's error queue of this thread, so each call consumes one
// error.
QString openSslMessage() {
    const unsigned long code = ERR_get_error();
    if (code == 0)
        return QStringLiteral("no detail");
    char text[256];
    ERR_error_string_n(code, text, sizeof(text));
    return QString::fromLatin1(text);
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

CipherContext newContext() {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        throw OutOfMemoryError(QStringLiteral("Cannot create a cipher context: ") + openSslMessage());
    return context;
}

void ensurePrivateFolder(const QString &folder) {
    if (QFileInfo(folder).isDir())
        return;
    const auto privateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // mkpath() makes the missing parents with default permissions; the last folder is made
    // separately because it alone gets the owner-only ones.
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()) || !QDir().mkdir(folder, privateFolder))
        throw Error(QStringLiteral("Cannot create the data protection folder %1").arg(folder));
}

QByteArray readKeyFile(QFile &file) {
    // Unbuffered, so that no read buffer of Qt keeps a copy of the key.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(
            QStringLiteral("Cannot read the data protection key %1: %2").arg(file.fileName(), file.errorString()));
    // One byte more than a key is asked for, so that a file that is too long shows up: 33 bytes
    // read, like 31, is not 32 and counts as damaged.
    QByteArray bytes = file.read(keySize + 1);
    if (bytes.size() != keySize) {
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
        throw Error(QStringLiteral("The data protection key %1 is damaged").arg(file.fileName()));
    }
    return bytes;
}

// A new key is written whole into a private temporary file and then linked under the key's name,
// which fails when another process got there first; that process's key is then the one to use.
void createKeyFile(const QString &path) {
    QByteArray bytes(keySize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), keySize) != 1)
        throw Error(QStringLiteral("Cannot make a data protection key: ") + openSslMessage());
    // The temporary file lies beside the final path because a hard link cannot cross file systems.
    // Its destructor removes only the temporary name; the content lives on under the linked one.
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX")); // private to the user
    // Written straight to the descriptor, so no buffer of Qt keeps a copy of the key.
    if (!temporary.open() || write(temporary.handle(), bytes.constData(), keySize) != keySize ||
        fsync(temporary.handle()) != 0) {
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
        throw Error(QStringLiteral("Cannot write the data protection key %1: %2").arg(path, temporary.errorString()));
    }
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    // A hard link does not replace an existing name, as a rename would; replacing a key would make
    // everything protected with it unreadable. The fsync() above comes first, so the final name is
    // not given to content that has yet to reach the disk.
    if (link(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0 &&
        errno != EEXIST)
        throw OSError::fromErrno(QStringLiteral("Cannot store the data protection key %1").arg(path));
}

Key loadKey(const QString &path) {
    ensurePrivateFolder(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path))
        createKeyFile(path);
    // The key is read back from the file even right after its creation, since the file may hold
    // the key of a process that was faster.
    QFile file(path);
    return Key(readKeyFile(file));
}

} // namespace

DataProtection::DataProtection()
    : DataProtection(defaultKeyFilePath()) {}

DataProtection::DataProtection(QString keyFilePath)
    : m_keyFilePath(std::move(keyFilePath)) {}

QString DataProtection::defaultKeyFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/quenza/protection.key");
}

QByteArray DataProtection::protect(const QByteArray &secret) const {
    const Key key = loadKey(m_keyFilePath);
    QByteArray blob = header();
    // GCM breaks down when a nonce repeats under one key, so each call draws a new one. Protecting
    // the same secret twice therefore gives different blobs.
    QByteArray nonce(nonceSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), nonceSize) != 1)
        throw Error(QStringLiteral("Cannot make a nonce for data protection: ") + openSslMessage());
    blob += nonce;

    const CipherContext context = newContext();
    QByteArray cipherText(secret.size(), Qt::Uninitialized);
    QByteArray tag(tagSize, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    // The order is fixed: cipher, nonce length, then key and nonce, then the header with a null
    // output, then the data. The data update overwrites the count left by the header, so "written"
    // is the ciphertext length when the final call uses it as offset. The tag exists only after
    // that final call.
    const bool ok =
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(),
                           reinterpret_cast<const unsigned char *>(nonce.constData())) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &written, reinterpret_cast<const unsigned char *>(blob.constData()),
                          headerSize) == 1 &&
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char *>(cipherText.data()), &written,
                          reinterpret_cast<const unsigned char *>(secret.constData()), int(secret.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(cipherText.data()) + written,
                            &finalWritten) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, tag.data()) == 1;
    if (!ok)
        throw Error(QStringLiteral("Cannot protect the data: ") + openSslMessage());
    // GCM keeps the length of the data: a 10-byte secret becomes 5 + 12 + 10 + 16 = 43 bytes.
    return blob + cipherText + tag;
}

QByteArray DataProtection::unprotect(const QByteArray &blob) const {
    // An empty secret gives the shortest blob, 33 bytes. Checking this first keeps the version
    // byte and the offsets below inside the blob and cipherSize from going negative.
    if (blob.size() < headerSize + nonceSize + tagSize || !blob.startsWith(QByteArray(magic, sizeof(magic))))
        throw Error(QStringLiteral("The protected data is malformed"));
    if (blob.at(sizeof(magic)) != version)
        throw Error(QStringLiteral("The protected data has the unknown version %1").arg(int(blob.at(sizeof(magic)))));
    const Key key = loadKey(m_keyFilePath);
    const auto *bytes = reinterpret_cast<const unsigned char *>(blob.constData());
    const unsigned char *nonce = bytes + headerSize;
    const unsigned char *cipherText = nonce + nonceSize;
    // The reverse of the sum in protect(): a 43-byte blob holds 43 - 33 = 10 bytes of ciphertext.
    const int cipherSize = int(blob.size()) - headerSize - nonceSize - tagSize;
    QByteArray tag = blob.right(tagSize);

    const CipherContext context = newContext();
    QByteArray secret(cipherSize, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    // The header is fed in again just as protect() did, or the tag could not match. The expected
    // tag must be set before the final call, and until that call the plaintext in "secret" is
    // unverified.
    const bool ready = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                       EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1 &&
                       EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
                       EVP_DecryptUpdate(context.get(), nullptr, &written, bytes, headerSize) == 1 &&
                       EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char *>(secret.data()), &written,
                                         cipherText, cipherSize) == 1 &&
                       EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) == 1;
    if (!ready)
        throw Error(QStringLiteral("Cannot read the protected data: ") + openSslMessage());
    // The final call compares the tags and fails if header, nonce, ciphertext, tag or key differ.
    // The unverified plaintext is then wiped, and the error queue is emptied so that a later
    // openSslMessage() does not report this failure.
    if (EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(secret.data()) + written, &finalWritten) !=
        1) {
        OPENSSL_cleanse(secret.data(), size_t(secret.size()));
        ERR_clear_error();
        throw Error(QStringLiteral("The protected data cannot be read with the key of this user: it was changed "
                                   "or protected by another user"));
    }
    return secret;
}

} // namespace quenza
