#pragma once

#include "platform/ftp/FtpSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <curl/curl.h>

#include <exception>
#include <optional>

class QFile;

namespace quenza::ftp {

class FtpSession;

// The libcurl side of an FtpSession. The easy handle keeps the logged-in control connection in
// its connection cache, so every operation reuses it; the URLs always name absolute paths.
class FtpSessionPrivate {
public:
    explicit FtpSessionPrivate(FtpSession *owner);
    ~FtpSessionPrivate();
    FtpSessionPrivate(const FtpSessionPrivate &) = delete;
    FtpSessionPrivate &operator=(const FtpSessionPrivate &) = delete;

    enum class Transfer { None, Download, Upload };

    // What the TLS library negotiated on the control connection.
    struct TlsReport {
        QString version;
        QString cipher;
        QString subject;
        QString issuer;
    };

    void open(const FtpSettings &settings, bool passive, bool tls12Only = false);
    void configure(); // sets every option of the fresh handle
    void close();
    void ensureOpen() const;
    // Runs one request; the result code is left for the caller to judge.
    CURLcode perform(const QByteArray &url, Transfer transfer, QByteArray *received = nullptr, QFile *source = nullptr);
    CURLcode performOnce(const QByteArray &url, Transfer transfer, QByteArray *received, QFile *source);
    [[noreturn]] void fail(const QString &context, CURLcode code) const;
    // The size of a remote file (SIZE); -1 when the server does not tell (no such file, no SIZE).
    qint64 remoteSize(const QString &directory, const QString &name);
    // Runs FTP commands (RNFR, RNTO, DELE; a leading "*" lets a command fail) without a transfer,
    // in `directory` (the current one when empty).
    CURLcode runCommands(const QList<QByteArray> &commands, const QString &directory = {});
    // Uploads `file` (of `size` bytes) as `partialName` in the current directory, going on from the
    // bytes the server reports for that name (SIZE); from the first byte when it will not append.
    CURLcode uploadFromKept(QFile &file, const QString &localFile, const QString &partialName, qint64 size);
    // Requests one store may make while the upload keeps breaking off.
    static constexpr int uploadAttempts = 4;
    // One upload of `source` as `remoteName` in the current directory, appending from `from` when not 0.
    CURLcode upload(QFile &file, const QString &remoteName, qint64 from);
    // Gives the complete upload kept as `partialName` the name `remoteName` in the current
    // directory, replacing the file there; where the server renames nothing, stores `file` under
    // that name. The complete copy goes only once the new content is in place, so the server never
    // loses both the old file and the new one; a failure throws FtpError naming the copy kept.
    void putInPlace(QFile &file, const QString &localFile, const QString &partialName, const QString &remoteName,
                    qint64 size);
    // Throws FtpError, after running `cleanUp`, when the server's size of the file is not `size`.
    void checkStoredSize(const QString &localFile, const QString &remoteName, qint64 size,
                         const QList<QByteArray> &cleanUp);
    // The hidden name an upload of this version of `localFile` to `remotePath` travels under.
    static QString partialUploadName(const QString &localFile, const QString &remotePath, qint64 size);
    void captureTls(CURL *handle);
    void emitTlsReport();
    void limitToTls12(const QString &reason); // reconnects limited to TLS 1.2, telling why

    QByteArray directoryUrl(const QString &path) const;
    QByteArray fileUrl(const QString &directory, const QString &name) const;
    QString serverLabel() const;

    static int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *self);
    static size_t onWrite(char *data, size_t size, size_t count, void *self);
    static size_t onRead(char *buffer, size_t size, size_t count, void *self);
    static int onProgress(void *self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                          curl_off_t uploaded);

    FtpSession *q;
    CURL *curl = nullptr;
    FtpSettings settings;
    QByteArray baseUrl; // scheme://host:port
    QString current = QStringLiteral("/");
    QString lastReply; // the server's last reply line during the running request
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Taken from inside a request, while libcurl still holds the connection's TLS state.
    std::optional<TlsReport> tlsReport;
    bool tlsCaptured = false; // for the current control connection
    bool passive = false;
    bool limitedToTls12 = false;

    // State of the running request, for the callbacks.
    QByteArray *received = nullptr;
    QFile *source = nullptr;
    qint64 resumeFrom = 0;            // an upload appends from here (APPE); 0 stores the whole file
    QList<QByteArray> quoteCommands;  // sent before the request's own commands
    std::exception_ptr callbackError; // an exception caught in a callback, raised again after the request
};

} // namespace quenza::ftp
