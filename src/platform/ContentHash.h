#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

struct evp_md_ctx_st;

namespace quenza {

// The SHA-256 of content, added as it is read or written; the journal records it for every file.
// OpenSSL's digest, which uses the processor's SHA instructions where it has them.
class ContentHash final {
public:
    ContentHash();
    ~ContentHash();
    ContentHash(const ContentHash &) = delete;
    ContentHash &operator=(const ContentHash &) = delete;

    void add(const void *data, std::size_t size);
    QByteArray result();

    // The SHA-256 of a file as it now is; empty when it cannot be read.
    static QByteArray ofFile(const QString &path);

private:
    evp_md_ctx_st *m_context;
};

} // namespace quenza
