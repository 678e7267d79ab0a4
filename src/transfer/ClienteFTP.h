#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace quenza::transfer {

// The window's direct FTP client `FTP` as the return of results uses it. Every call blocks until the
// server has answered and raises an error when the operation fails; a directory the server refuses
// raises an error whose text holds "CWD failed".
class ClienteFTP {
public:
    virtual ~ClienteFTP() = default;

    // An absolute path ("/") or a name relative to the current remote directory.
    virtual void changeDirectory(const QString &directory) = 0;
    virtual void changeDirectoryUp() = 0;
    // The raw lines of the listing of the current remote directory.
    virtual QStringList list() = 0;
    // Bytes of the file being uploaded that the server holds so far, as they grow.
    using AvanceEnvio = std::function<void(qint64 enviados)>;

    // Uploads `localFile` as `remoteName` into the current remote directory, replacing a remote file
    // of that name; `avance` hears of the bytes as they go (an exception it raises stops the upload
    // and comes out of store).
    virtual void store(const QString &localFile, const QString &remoteName, const AvanceEnvio &avance = {}) = 0;
};

} // namespace quenza::transfer
