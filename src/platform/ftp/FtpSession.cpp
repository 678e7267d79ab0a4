#include "platform/ftp/FtpSession.h"

#include "platform/ftp/FtpError.h"
#include "platform/ftp/FtpSession_p.h"
#include "platform/ftp/RemotePath.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>

namespace quenza::ftp {

namespace {

template <typename Value> void setOption(CURL *curl, CURLoption option, Value value) {
    if (curl_easy_setopt(curl, option, value) != CURLE_OK)
        throw FtpError(QStringLiteral("No se pudo preparar la sesión FTP: opción %1 no disponible").arg(option), 0, {});
}

long seconds(std::chrono::milliseconds duration) {
    return static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, (duration.count() + 999) / 1000));
}

// Failures that a later attempt may not meet again; a refused login or certificate is final.
bool worthRetrying(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return true;
    default:
        return false;
    }
}

// Failures of an upload after which the server may have kept part of the file and another request
// can go on from there.
bool worthResuming(CURLcode code) {
    return worthRetrying(code) || code == CURLE_UPLOAD_FAILED || code == CURLE_PARTIAL_FILE ||
           code == CURLE_FTP_ACCEPT_TIMEOUT;
}

// libcurl 7.87 and 7.88 cannot accept an active-mode data connection over TLS (fixed in 8.0).
bool activeTlsIsBroken() {
    const unsigned version = curl_version_info(CURLVERSION_NOW)->version_num;
    return version >= 0x075700 && version < 0x080000;
}

// A control character (CR, LF, NUL, ...) in a value that reaches an FTP command would end that
// command and run the rest as commands of their own. The message names the field, never its
// value: a user or password may carry the password and the injected commands.
void refuseControlCharacters(const QString &value, const QString &field) {
    if (std::any_of(value.begin(), value.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        throw FtpError(QStringLiteral("No se pudo conectar con el servidor FTP: %1 contiene caracteres de control "
                                      "(como CR o LF)")
                           .arg(field),
                       0, {});
}

QString nameOf(X509_NAME *name) {
    if (!name)
        return {};
    char *text = X509_NAME_oneline(name, nullptr, 0);
    const QString result = QString::fromUtf8(text);
    OPENSSL_free(text);
    return result;
}

} // namespace

FtpSessionPrivate::FtpSessionPrivate(FtpSession *owner)
    : q(owner) {}

FtpSessionPrivate::~FtpSessionPrivate() {
    if (curl)
        curl_easy_cleanup(curl); // sends QUIT on the cached control connection
}

QString FtpSessionPrivate::serverLabel() const {
    return settings.host + QLatin1Char(':') + QString::number(settings.effectivePort());
}

void FtpSessionPrivate::open(const FtpSettings &newSettings, bool passiveMode, bool tls12Only) {
    if (newSettings.host.trimmed().isEmpty())
        throw FtpError(QStringLiteral("No se pudo conectar con el servidor FTP: no se indicó el servidor"), 0, {});
    refuseControlCharacters(newSettings.host, QStringLiteral("el nombre del servidor"));
    refuseControlCharacters(newSettings.user, QStringLiteral("el usuario"));
    refuseControlCharacters(newSettings.password, QStringLiteral("la contraseña"));
    refuseControlCharacters(newSettings.proxyHost, QStringLiteral("el servidor proxy"));
    settings = newSettings;
    settings.host = settings.host.trimmed();
    passive = passiveMode;
    tlsReport.reset();
    tlsCaptured = false;
    limitedToTls12 = tls12Only;
    curl = curl_easy_init();
    if (!curl)
        throw OutOfResourcesError(QStringLiteral("No se pudo crear la sesión FTP"));
    try {
        configure();
    } catch (...) {
        curl_easy_cleanup(std::exchange(curl, nullptr));
        throw;
    }
}

void FtpSessionPrivate::configure() {
    const bool implicitTls = settings.tlsSupport == TlsSupport::Implicit;
    baseUrl = (implicitTls ? QByteArrayLiteral("ftps://") : QByteArrayLiteral("ftp://")) + QUrl::toAce(settings.host) +
              ':' + QByteArray::number(settings.effectivePort());

    setOption(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    setOption(curl, CURLOPT_NOSIGNAL, 1L);
    setOption(curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    setOption(curl, CURLOPT_USERNAME, settings.user.toUtf8().constData());
    setOption(curl, CURLOPT_PASSWORD, settings.password.toUtf8().constData());
    setOption(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
    setOption(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds(settings.responseTimeout));
    setOption(curl, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(settings.responseTimeout.count()));
    setOption(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setOption(curl, CURLOPT_LOW_SPEED_TIME, seconds(settings.responseTimeout));
    // One "CWD /absolute/path" per change keeps the server's reply to it in one line.
    setOption(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    setOption(curl, CURLOPT_FTPPORT, passive ? nullptr : "-");
    setOption(curl, CURLOPT_TRANSFERTEXT, 0L);

    // An empty proxy also keeps the environment's proxy variables out of the session.
    setOption(curl, CURLOPT_PROXY, settings.proxyHost.trimmed().toUtf8().constData());
    if (!settings.proxyHost.trimmed().isEmpty()) {
        setOption(curl, CURLOPT_HTTPPROXYTUNNEL, 1L); // an FTP control connection needs a tunnel
        if (settings.proxyPort > 0)
            setOption(curl, CURLOPT_PROXYPORT, static_cast<long>(settings.proxyPort));
    }

    switch (settings.tlsSupport) {
    case TlsSupport::NotSupported:
        setOption(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
        break;
    case TlsSupport::Explicit:
        setOption(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        break;
    case TlsSupport::Implicit:
    case TlsSupport::Required:
        setOption(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        break;
    }
    // Whatever method the window names, nothing older than TLS 1.2 is accepted; the best version
    // both sides speak is negotiated and reported.
    setOption(curl, CURLOPT_SSLVERSION,
              limitedToTls12
                  ? static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2)
                  : static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!settings.caFile.isEmpty())
        setOption(curl, CURLOPT_CAINFO, QFile::encodeName(settings.caFile).constData());

    setOption(curl, CURLOPT_VERBOSE, 1L); // feeds onDebug with the server's replies
    setOption(curl, CURLOPT_DEBUGFUNCTION, &FtpSessionPrivate::onDebug);
    setOption(curl, CURLOPT_DEBUGDATA, this);
    setOption(curl, CURLOPT_WRITEFUNCTION, &FtpSessionPrivate::onWrite);
    setOption(curl, CURLOPT_WRITEDATA, this);
    setOption(curl, CURLOPT_READFUNCTION, &FtpSessionPrivate::onRead);
    setOption(curl, CURLOPT_READDATA, this);
    setOption(curl, CURLOPT_NOPROGRESS, 0L);
    setOption(curl, CURLOPT_XFERINFOFUNCTION, &FtpSessionPrivate::onProgress);
    setOption(curl, CURLOPT_XFERINFODATA, this);
}

void FtpSessionPrivate::close() {
    if (curl)
        curl_easy_cleanup(curl);
    curl = nullptr;
    current = QStringLiteral("/");
}

void FtpSessionPrivate::ensureOpen() const {
    if (!curl)
        throw FtpError(QStringLiteral("No hay conexión con el servidor FTP"), 0, {});
}

CURLcode FtpSessionPrivate::perform(const QByteArray &url, Transfer transfer, QByteArray *receivedBytes,
                                    QFile *sourceFile) {
    CURLcode code = performOnce(url, transfer, receivedBytes, sourceFile);
    if (code != CURLE_OK && transfer != Transfer::None && settings.tlsSupport != TlsSupport::NotSupported &&
        !limitedToTls12 && lastReply.startsWith(QLatin1String("522"))) {
        // Refused before any byte moved, so the request can simply run again.
        limitToTls12(
            QStringLiteral("El servidor rechazó la reanudación TLS de una conexión de datos (%1)").arg(lastReply));
        if (receivedBytes)
            receivedBytes->clear();
        code = performOnce(url, transfer, receivedBytes, sourceFile);
    }
    emitTlsReport();
    return code;
}

CURLcode FtpSessionPrivate::performOnce(const QByteArray &url, Transfer transfer, QByteArray *receivedBytes,
                                        QFile *sourceFile) {
    setOption(curl, CURLOPT_URL, url.constData());
    setOption(curl, CURLOPT_NOBODY, transfer == Transfer::None ? 1L : 0L);
    setOption(curl, CURLOPT_UPLOAD, transfer == Transfer::Upload ? 1L : 0L);
    // An upload that resumes sends the rest of the source with APPE.
    const qint64 from = sourceFile ? resumeFrom : 0;
    setOption(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(sourceFile ? sourceFile->size() - from : -1));
    setOption(curl, CURLOPT_APPEND, from > 0 ? 1L : 0L);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> quote(nullptr, &curl_slist_free_all);
    for (const QByteArray &command : std::as_const(quoteCommands))
        quote.reset(curl_slist_append(quote.release(), command.constData()));
    setOption(curl, CURLOPT_QUOTE, quote.get());
    if (sourceFile && !sourceFile->seek(from))
        throw Error(QStringLiteral("No se pudo leer el archivo local ") + sourceFile->fileName() +
                    QStringLiteral(": ") + sourceFile->errorString());
    received = receivedBytes;
    source = sourceFile;
    lastReply.clear();
    errorBuffer[0] = '\0';
    callbackError = nullptr;

    const CURLcode code = curl_easy_perform(curl);

    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    received = nullptr;
    source = nullptr;
    if (callbackError)
        std::rethrow_exception(std::exchange(callbackError, nullptr));
    return code;
}

void FtpSessionPrivate::fail(const QString &context, CURLcode code) const {
    QString message = context + QStringLiteral(": ") +
                      (errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code)));
    if (!lastReply.isEmpty())
        message += QStringLiteral(": ") + lastReply;
    throw FtpError(message, code, lastReply);
}

qint64 FtpSessionPrivate::remoteSize(const QString &directory, const QString &name) {
    if (perform(fileUrl(directory, name), Transfer::None) != CURLE_OK)
        return -1;
    curl_off_t size = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK)
        return -1;
    return static_cast<qint64>(size);
}

CURLcode FtpSessionPrivate::runCommands(const QList<QByteArray> &commands, const QString &directory) {
    quoteCommands = commands;
    CURLcode code = CURLE_OK;
    try {
        code = perform(directoryUrl(directory.isEmpty() ? current : directory), Transfer::None);
    } catch (...) {
        quoteCommands.clear();
        throw;
    }
    quoteCommands.clear();
    return code;
}

void FtpSessionPrivate::captureTls(CURL *handle) {
    curl_tlssessioninfo *info = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info ||
        info->backend != CURLSSLBACKEND_OPENSSL || !info->internals)
        return;
    auto *ssl = static_cast<SSL *>(info->internals);
    TlsReport report{QString::fromLatin1(SSL_get_version(ssl)), QString::fromLatin1(SSL_get_cipher_name(ssl)), {}, {}};
    if (X509 *certificate = SSL_get1_peer_certificate(ssl)) {
        report.subject = nameOf(X509_get_subject_name(certificate));
        report.issuer = nameOf(X509_get_issuer_name(certificate));
        X509_free(certificate);
    }
    tlsReport = report;
    tlsCaptured = true;
}

void FtpSessionPrivate::emitTlsReport() {
    if (!tlsReport)
        return;
    const TlsReport report = *std::exchange(tlsReport, std::nullopt);
    Q_EMIT q->tlsStatusChanged(QStringLiteral("TLS negociado: %1 (%2)").arg(report.version, report.cipher));
    Q_EMIT q->tlsInformation(
        QStringLiteral("Certificado del servidor: %1, emitido por %2").arg(report.subject, report.issuer));
    Q_EMIT q->tlsInformation(
        QStringLiteral("Protocolo SSL \"%1\" no disponible en las bibliotecas TLS actuales; se usa %2")
            .arg(sslMethodText(settings.sslMethod), report.version));
}

// Servers that demand TLS session resumption on every data connection (vsftpd's default) can
// refuse one with 522 under TLS 1.3, when the session ticket of an earlier data connection came
// too late; under TLS 1.2 resumption does not depend on tickets.
void FtpSessionPrivate::limitToTls12(const QString &reason) {
    Q_EMIT q->tlsInformation(reason + QStringLiteral("; la sesión sigue con TLS 1.2"));
    // A new handle, so that no request reuses the control connection made under TLS 1.3; the
    // next request connects and logs in again.
    const QString directory = current;
    curl_easy_cleanup(std::exchange(curl, nullptr));
    open(FtpSettings(settings), passive, true);
    current = directory;
}

QByteArray FtpSessionPrivate::directoryUrl(const QString &path) const {
    // "%2F" makes the path absolute instead of relative to the login directory.
    QByteArray url = baseUrl + "/%2F";
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        url += QUrl::toPercentEncoding(part) + '/';
    return url;
}

QByteArray FtpSessionPrivate::fileUrl(const QString &directory, const QString &name) const {
    return directoryUrl(directory) + QUrl::toPercentEncoding(name);
}

int FtpSessionPrivate::onDebug(CURL *handle, curl_infotype type, char *data, size_t size, void *self) {
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto *that = static_cast<FtpSessionPrivate *>(self);
    try {
        // Only server replies are kept: the outgoing side carries the password.
        const QString line = QString::fromUtf8(data, static_cast<qsizetype>(size)).trimmed();
        if (!line.isEmpty())
            that->lastReply = line;
        // The first reply after the handshake is the earliest moment the TLS state can be read.
        if (!that->tlsCaptured && that->settings.tlsSupport != TlsSupport::NotSupported)
            that->captureTls(handle);
    } catch (...) {
        that->callbackError = std::current_exception();
    }
    return 0;
}

size_t FtpSessionPrivate::onWrite(char *data, size_t size, size_t count, void *self) {
    auto *that = static_cast<FtpSessionPrivate *>(self);
    try {
        if (that->received)
            that->received->append(data, static_cast<qsizetype>(size * count));
        return size * count;
    } catch (...) {
        that->callbackError = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
}

size_t FtpSessionPrivate::onRead(char *buffer, size_t size, size_t count, void *self) {
    auto *that = static_cast<FtpSessionPrivate *>(self);
    if (!that->source)
        return 0;
    const qint64 read = that->source->read(buffer, static_cast<qint64>(size * count));
    if (read < 0) {
        that->callbackError = std::make_exception_ptr(Error(QStringLiteral("No se pudo leer el archivo local ") +
                                                            that->source->fileName() + QStringLiteral(": ") +
                                                            that->source->errorString()));
        return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(read);
}

int FtpSessionPrivate::onProgress(void *self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                                  curl_off_t uploaded) {
    auto *that = static_cast<FtpSessionPrivate *>(self);
    try {
        // An upload that resumes counts from the bytes the server kept.
        if (that->source)
            Q_EMIT that->q->transferProgress(that->resumeFrom + uploaded,
                                             uploadTotal > 0 ? that->resumeFrom + uploadTotal : uploadTotal);
        else if (that->received)
            Q_EMIT that->q->transferProgress(downloaded, downloadTotal);
        return 0;
    } catch (...) {
        that->callbackError = std::current_exception();
        return 1; // aborts the transfer
    }
}

FtpSession::FtpSession(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<FtpSessionPrivate>(this)) {}

FtpSession::~FtpSession() = default;

void FtpSession::connectToServer(const FtpSettings &settings) {
    disconnectFromServer();
    bool passive = settings.passive;
    if (!passive && settings.tlsSupport != TlsSupport::NotSupported && activeTlsIsBroken()) {
        passive = true;
        Q_EMIT statusChanged(QStringLiteral("El modo activo con TLS no funciona con libcurl %1; se usa el modo pasivo")
                                 .arg(QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version)));
    }
    try {
        d->open(settings, passive);
        const int attempts = std::max(1, d->settings.connectAttempts);
        for (int attempt = 1;; ++attempt) {
            Q_EMIT statusChanged(QStringLiteral("Conectando con %1 (intento %2 de %3)...")
                                     .arg(d->serverLabel())
                                     .arg(attempt)
                                     .arg(attempts));
            // A request for the login directory without a transfer: connect, TLS, USER/PASS, PWD.
            const CURLcode code = d->perform(d->baseUrl + '/', FtpSessionPrivate::Transfer::None);
            if (code == CURLE_OK)
                break;
            if (attempt >= attempts || !worthRetrying(code))
                d->fail(QStringLiteral("No se pudo conectar con el servidor FTP ") + d->serverLabel(), code);
            QThread::msleep(static_cast<unsigned long>(d->settings.retryPause.count()));
        }
    } catch (...) {
        d->close();
        throw;
    }

    const char *entryPath = nullptr;
    if (curl_easy_getinfo(d->curl, CURLINFO_FTP_ENTRY_PATH, &entryPath) == CURLE_OK && entryPath)
        d->current = RemotePath::resolve(QStringLiteral("/"), QString::fromUtf8(entryPath));
    if (settings.tlsSupport == TlsSupport::Explicit && !d->tlsCaptured)
        Q_EMIT tlsStatusChanged(QStringLiteral("Sin TLS: el servidor no ofrece AUTH TLS y la sesión sigue sin cifrar"));
    Q_EMIT statusChanged(QStringLiteral("Conectado con %1 como %2").arg(d->serverLabel(), d->settings.user));
    Q_EMIT statusChanged(QStringLiteral("Directorio actual: ") + d->current);
}

void FtpSession::disconnectFromServer() {
    if (!d->curl)
        return;
    d->close();
    Q_EMIT statusChanged(QStringLiteral("Desconectado de ") + d->serverLabel());
}

bool FtpSession::isConnected() const {
    return d->curl != nullptr;
}

QString FtpSession::currentDirectory() const {
    return d->current;
}

void FtpSession::changeDirectory(const QString &directory) {
    d->ensureOpen();
    const QString target = RemotePath::resolve(d->current, directory);
    // libcurl sends no CWD into the directory of its previous request (every request runs in the
    // current directory), and then times the server's answer from the last command it did send:
    // after a pause longer than the response timeout it would report a timeout without having
    // asked anything. A NOOP makes such a change an exchange with the server, which also shows
    // that the connection still works.
    const CURLcode code = target == d->current
                              ? d->runCommands({"NOOP"}, target)
                              : d->perform(d->directoryUrl(target), FtpSessionPrivate::Transfer::None);
    if (code == CURLE_REMOTE_ACCESS_DENIED)
        d->fail(QStringLiteral("CWD failed: ") + target, code);
    if (code != CURLE_OK)
        d->fail(QStringLiteral("No se pudo cambiar al directorio remoto ") + target, code);
    d->current = target;
    Q_EMIT statusChanged(QStringLiteral("Directorio actual: ") + d->current);
}

void FtpSession::changeDirectoryUp() {
    changeDirectory(QStringLiteral(".."));
}

QStringList FtpSession::list() {
    d->ensureOpen();
    QByteArray listing;
    const CURLcode code = d->perform(d->directoryUrl(d->current), FtpSessionPrivate::Transfer::Download, &listing);
    if (code == CURLE_REMOTE_ACCESS_DENIED)
        d->fail(QStringLiteral("CWD failed: ") + d->current, code);
    if (code != CURLE_OK)
        d->fail(QStringLiteral("No se pudo listar el directorio remoto ") + d->current, code);
    QStringList lines;
    for (const QByteArray &line : listing.split('\n')) {
        const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
        if (!trimmed.isEmpty())
            lines.append(QString::fromUtf8(trimmed));
    }
    return lines;
}

void FtpSession::store(const QString &localFile, const QString &remoteName) {
    d->ensureOpen();
    RemotePath::checkEntryName(remoteName);
    const QString remotePath = RemotePath::resolve(d->current, remoteName);
    QFile source(localFile);
    if (!source.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se pudo abrir el archivo local ") + localFile + QStringLiteral(": ") +
                    source.errorString());
    const qint64 size = source.size();
    // The file goes up under a hidden name that tells this version of the local file, and takes the
    // remote name only once the server holds all of it: a broken upload never leaves a short file
    // under that name, and the next store of the same file goes on from what the server kept.
    const QString partialName = FtpSessionPrivate::partialUploadName(localFile, remotePath, size);
    const QString partialPath = RemotePath::resolve(d->current, partialName);
    Q_EMIT statusChanged(QStringLiteral("Enviando %1 a %2").arg(localFile, remotePath));
    CURLcode code = CURLE_OK;
    try {
        // An upload cut off goes on from what the server kept, a few times within this call.
        for (int attempt = 1;; ++attempt) {
            code = d->uploadFromKept(source, localFile, partialName, size);
            if (code == CURLE_OK || attempt >= FtpSessionPrivate::uploadAttempts || !worthResuming(code))
                break;
            Q_EMIT statusChanged(
                QStringLiteral("El envío de %1 se interrumpió (%2); se reanuda (intento %3 de %4)")
                    .arg(localFile, d->errorBuffer[0] ? QString::fromUtf8(d->errorBuffer) : d->lastReply)
                    .arg(attempt + 1)
                    .arg(FtpSessionPrivate::uploadAttempts));
            QThread::msleep(static_cast<unsigned long>(d->settings.retryPause.count()));
        }
    } catch (const FtpError &) {
        throw;
    } catch (...) {
        // Stopped from outside (a cancel through the progress signal) or the local file failed:
        // what went up is abandoned.
        try {
            d->runCommands({"*DELE " + partialPath.toUtf8()});
        } catch (...) {
            // The error that stopped the upload is the one to report.
        }
        throw;
    }
    if (code == CURLE_REMOTE_ACCESS_DENIED)
        d->fail(QStringLiteral("CWD failed: ") + d->current, code);
    if (code != CURLE_OK)
        d->fail(QStringLiteral("No se pudo enviar el archivo %1 a %2").arg(localFile, remotePath), code);
    d->checkStoredSize(localFile, partialName, size, {"*DELE " + partialPath.toUtf8()});

    d->putInPlace(source, localFile, partialName, remoteName, size);
    Q_EMIT statusChanged(QStringLiteral("Archivo enviado: %1 (%2 bytes)").arg(remotePath).arg(size));
}

void FtpSessionPrivate::putInPlace(QFile &file, const QString &localFile, const QString &partialName,
                                   const QString &remoteName, qint64 size) {
    // The complete copy under the hidden name stays on the server until the new content is in
    // place under the remote name: whatever fails, the server keeps the old file or that copy.
    const QString partialPath = RemotePath::resolve(current, partialName);
    const QString remotePath = RemotePath::resolve(current, remoteName);
    const QByteArray renameFrom = "RNFR " + partialPath.toUtf8();
    const QByteArray renameTo = "RNTO " + remotePath.toUtf8();
    if (runCommands({renameFrom, renameTo}) == CURLE_OK)
        return;
    // Some servers rename only onto a free name.
    if (runCommands({"DELE " + remotePath.toUtf8()}) == CURLE_OK && runCommands({renameFrom, renameTo}) == CURLE_OK)
        return;
    // A server that renames nothing gets the file under its own name, as a plain store.
    const QString kept = QStringLiteral("la copia completa queda en el servidor como %1").arg(partialPath);
    Q_EMIT q->statusChanged(
        QStringLiteral("El servidor no renombra archivos; %1 se envía con su nombre").arg(remotePath));
    // What a broken store leaves under the remote name is short; it goes, the complete copy stays.
    const QList<QByteArray> removeShort{"*DELE " + remotePath.toUtf8()};
    CURLcode code = CURLE_OK;
    try {
        code = upload(file, remoteName, 0);
    } catch (...) {
        try {
            runCommands(removeShort);
        } catch (...) {
            // The error that stopped the store is the one to report.
        }
        throw;
    }
    if (code != CURLE_OK) {
        // The error is taken before the clean-up's request replaces the server's reply.
        try {
            fail(QStringLiteral("No se pudo enviar el archivo %1 a %2; %3").arg(localFile, remotePath, kept), code);
        } catch (const FtpError &) {
            runCommands(removeShort);
            throw;
        }
    }
    try {
        checkStoredSize(localFile, remoteName, size, removeShort);
    } catch (const FtpError &error) {
        throw FtpError(error.message() + QStringLiteral("; ") + kept, error.transportCode(), error.serverReply());
    }
    runCommands({"*DELE " + partialPath.toUtf8()});
}

CURLcode FtpSessionPrivate::uploadFromKept(QFile &file, const QString &localFile, const QString &partialName,
                                           qint64 size) {
    qint64 from = std::max<qint64>(0, remoteSize(current, partialName));
    if (from > size)
        from = 0;
    if (from > 0) {
        Q_EMIT q->statusChanged(QStringLiteral("Reanudando el envío de %1 desde el byte %2").arg(localFile).arg(from));
        // Under TLS 1.3 vsftpd can break off the data connection of an APPE (426, the session
        // ticket arriving late, as with the 522 refusal); TLS 1.2 does not depend on tickets.
        if (settings.tlsSupport != TlsSupport::NotSupported && !limitedToTls12)
            limitToTls12(QStringLiteral("Un envío que se reanuda usa TLS 1.2"));
    }
    if (from == size && size > 0)
        return CURLE_OK;
    CURLcode code = upload(file, partialName, from);
    if (code != CURLE_OK && from > 0 && !worthResuming(code)) {
        Q_EMIT q->statusChanged(QStringLiteral("El servidor no continuó el envío de %1 (%2); se envía entero")
                                    .arg(localFile, errorBuffer[0] ? QString::fromUtf8(errorBuffer) : lastReply));
        code = upload(file, partialName, 0);
    }
    return code;
}

CURLcode FtpSessionPrivate::upload(QFile &file, const QString &remoteName, qint64 from) {
    resumeFrom = from;
    CURLcode code = CURLE_OK;
    try {
        code = perform(fileUrl(current, remoteName), FtpSessionPrivate::Transfer::Upload, nullptr, &file);
    } catch (...) {
        resumeFrom = 0;
        throw;
    }
    resumeFrom = 0;
    return code;
}

void FtpSessionPrivate::checkStoredSize(const QString &localFile, const QString &remoteName, qint64 size,
                                        const QList<QByteArray> &cleanUp) {
    const qint64 onServer = remoteSize(current, remoteName);
    if (onServer < 0) {
        Q_EMIT q->statusChanged(
            QStringLiteral("El servidor no informa el tamaño de %1; no se pudo verificar").arg(remoteName));
        return;
    }
    if (onServer == size)
        return;
    if (!cleanUp.isEmpty())
        runCommands(cleanUp);
    throw FtpError(QStringLiteral("El archivo %1 tiene %2 bytes en el servidor y %3 en el disco; no se reemplaza")
                       .arg(localFile)
                       .arg(onServer)
                       .arg(size),
                   0, {});
}

QString FtpSessionPrivate::partialUploadName(const QString &localFile, const QString &remotePath, qint64 size) {
    const QFileInfo info(localFile);
    const QByteArray identity =
        (info.absoluteFilePath() + QLatin1Char('\n') + QString::number(size) + QLatin1Char('\n') +
         QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('\n') + remotePath)
            .toUtf8();
    const QString mark =
        QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(16));
    return QLatin1Char('.') + remotePath.section(QLatin1Char('/'), -1) + QLatin1Char('.') + mark +
           QStringLiteral(".parcial");
}

} // namespace quenza::ftp
