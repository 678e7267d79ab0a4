/*
 * Runs SHA-256 over one OpenSSL context that the constructor starts, add() feeds in order and
 * result() finishes, so nothing may be added and no second result taken after result().
 */
#include "platform/ContentHash.h"

#include "platform/Errors.h"

#include <QFile>

#include <openssl/evp.h>

namespace quenza {

ContentHash::ContentHash()
    : m_context(EVP_MD_CTX_new()) {
    // A constructor that throws gets no destructor call, so the context is freed here; freeing
    // null does nothing.
    if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(m_context);
        throw OutOfResourcesError(QStringLiteral("No se puede calcular el resumen SHA-256."));
    }
}

ContentHash::~ContentHash() {
    EVP_MD_CTX_free(m_context);
}

void ContentHash::add(const void *data, std::size_t size) {
    EVP_DigestUpdate(m_context, data, size);
}

QByteArray ContentHash::result() {
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context, reinterpret_cast<unsigned char *>(digest.data()), &length);
    digest.resize(int(length));
    return digest;
}

QByteArray ContentHash::ofFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    ContentHash hash;
    // Large blocks: the digest, not the reads, should be what the time goes to.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        // A negative count is a read error and gives an empty array; zero is the end, so an empty
        // file still yields a 32-byte digest.
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0)
            return {};
        if (read == 0)
            break;
        hash.add(block.constData(), std::size_t(read));
    }
    return hash.result();
}

} // namespace quenza
