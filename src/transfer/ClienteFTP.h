#pragma once

#include <QString>
#include <QStringList>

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
    // Uploads `localFile` as `remoteName` into the current remote directory, replacing a remote file
    // of that name.
    virtual void store(const QString &localFile, const QString &remoteName) = 0;
};

} // namespace quenza::transfer
