#pragma once

#include "platform/ftp/FtpSettings.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace quenza::ftp {

class FtpSessionPrivate;

// One FTP session that keeps its control connection open between operations (it reconnects and
// logs in again by itself when the server dropped it). Every call blocks until the server has
// answered and throws FtpError (or quenza::Error for a bad argument) when the operation fails;
// the session then stays usable. The session tracks the current remote directory itself, as an
// absolute path, and only moves it after the server accepted the change.
//
// Remote names travel as UTF-8. Files are stored in binary mode, streamed from disk, and replace
// a remote file of the same name. A file goes up under a hidden name that identifies this version
// of the local file (".name.<mark>.parcial") and is renamed over the remote name only once the
// server reports its whole size (SIZE). An upload that breaks off goes on from the bytes the server
// kept (SIZE of the hidden name, then APPE), a few times within the same store, and otherwise the
// next time the same file is stored.
class FtpSession final : public QObject {
    Q_OBJECT
public:
    explicit FtpSession(QObject *parent = nullptr);
    ~FtpSession() override;

    // Connects, negotiates TLS as the settings ask, logs in and makes the login directory the
    // current one. An open session is closed first. Tries settings.connectAttempts times while
    // the server cannot be reached; a refused login is not retried.
    void connectToServer(const FtpSettings &settings);
    void disconnectFromServer(); // harmless when not connected
    bool isConnected() const;

    QString currentDirectory() const;
    // Changes to an absolute path or to one relative to the current directory. A directory the
    // server refuses raises an error whose text holds "CWD failed" and the server's reply.
    void changeDirectory(const QString &directory);
    void changeDirectoryUp();
    // The raw lines of the server's listing of the current directory.
    QStringList list();
    // Uploads localFile as remoteName into the current directory. A size the server reports that is
    // not the local file's raises FtpError and leaves the remote file as it was. An exception raised
    // by a slot of transferProgress stops the upload, removes what went up and comes out of here.
    void store(const QString &localFile, const QString &remoteName);

Q_SIGNALS:
    void statusChanged(const QString &text);    // connecting, logged in, directory, transfers, closed
    void tlsStatusChanged(const QString &text); // the negotiated TLS version and cipher
    void tlsInformation(const QString &text);   // the server's certificate and notes on the SSL method
    // Bytes of the file moved so far; an upload that resumes counts from the bytes the server kept.
    void transferProgress(qint64 done, qint64 total);

private:
    std::unique_ptr<FtpSessionPrivate> d;
};

} // namespace quenza::ftp
