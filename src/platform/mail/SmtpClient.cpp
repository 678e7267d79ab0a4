/*
 * Sends one e-mail over SMTP with libcurl. send() checks the attachments, sets up a new curl
 * handle with connection, envelope, headers and MIME parts, then runs the transfer and turns a
 * failure into an exception. Nothing but the settings and the credentials lasts between calls, so
 * setCredentials() has to come before a send() that must log in.
 */
#include "platform/mail/SmtpClient.h"

#include "platform/mail/SmtpError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <curl/curl.h>

#include <memory>

namespace quenza::mail {

namespace {

// One deleter for the three kinds of curl object; the pointer's type picks the overload, so each
// is released by its own libcurl function even when send() throws.
struct CurlDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_mime *mime) const { curl_mime_free(mime); }
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

template <typename T> using CurlPtr = std::unique_ptr<T, CurlDeleter>;

// A header text as RFC 2047 encoded word when it is not plain printable ASCII.
QByteArray headerText(const QString &text) {
    // "Año" becomes "=?UTF-8?B?QcOxbw==?=". A line break also forces the encoding, so the text
    // cannot start a header line of its own.
    bool plain = true;
    for (const QChar c : text)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (plain)
        return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QByteArray mailbox(const QString &name, const QString &address) {
    const QByteArray angle = '<' + address.toUtf8() + '>';
    return name.isEmpty() ? angle : headerText(name) + ' ' + angle;
}

// curl_slist_append copies the line and returns the list's head, or null on failure with the old
// list intact and still owned by `list`.
void append(CurlPtr<curl_slist> &list, const QByteArray &line) {
    curl_slist *grown = curl_slist_append(list.get(), line.constData());
    if (!grown)
        throw OutOfMemoryError(QStringLiteral("No hay memoria para preparar el correo"));
    // For a list that is not empty, `grown` is the pointer already held: without the release,
    // reset() would free the list it is about to keep.
    list.release();
    list.reset(grown);
}

// Failures before the server took the envelope: it was not reached, TLS failed or the login
// was refused.
bool isConnectFailure(CURLcode code) {
    // Picks the exception type in send(): these codes give SmtpConnectError, any other failure
    // SmtpSendError.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED:
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
        return true;
    default:
        return false;
    }
}

} // namespace

SmtpClient::SmtpClient(MailSettings settings)
    : m_settings(std::move(settings)) {}

void SmtpClient::setCredentials(const QString &user, const QString &password) {
    m_user = user;
    m_password = password;
}

void SmtpClient::send(const MailMessage &message) const {
    // Checked before any network work, so an unreadable file stops the mail before the server is
    // contacted.
    for (const QString &path : message.attachments) {
        if (!QFileInfo(path).isReadable())
            throw Error(QStringLiteral("No se puede leer el archivo adjunto ") + path);
    }
    CurlPtr<CURL> curl(curl_easy_init());
    CurlPtr<curl_mime> mime(curl_mime_init(curl.get()));
    if (!curl || !mime)
        throw OutOfResourcesError(QStringLiteral("No se pudo preparar la conexión de correo"));
    CURL *handle = curl.get();

    const QByteArray url = (m_settings.useSsl ? QByteArrayLiteral("smtps://") : QByteArrayLiteral("smtp://")) +
                           m_settings.host.toUtf8() + ':' + QByteArray::number(m_settings.port);
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    // Keeps libcurl from using signals for its time-outs, which is unsafe in a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_settings.timeout.count()));
    // This option counts whole seconds: 60000 ms gives 60, 1500 ms gives 1, and 500 ms would give
    // 0 but is raised to 1.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>(std::max<long long>(1, m_settings.timeout.count() / 1000)));
    // CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS, rather than go on
    // unencrypted.
    if (m_settings.useStartTls)
        curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    const QByteArray caFile = QFile::encodeName(m_settings.caFile);
    if (!caFile.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData());
    const QByteArray user = m_user.toUtf8();
    const QByteArray password = m_password.toUtf8();
    // Without a user name no login is set up, even when the settings ask for one.
    if (m_settings.authenticate && !user.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    }

    const QByteArray from = '<' + message.fromAddress.toUtf8() + '>';
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.constData());
    // libcurl copies string options but not lists: `recipients`, and `headers` below, must live
    // until the transfer is over.
    CurlPtr<curl_slist> recipients;
    QList<QByteArray> toHeader;
    for (const QString &address : message.to) {
        // Each address goes in twice: here for the envelope, which decides the delivery, and below
        // for the To header, which is what the reader sees.
        append(recipients, '<' + address.toUtf8() + '>');
        toHeader.append(mailbox({}, address));
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());

    CurlPtr<curl_slist> headers;
    append(headers,
           "Date: " + QLocale::c().toString(QDateTime::currentDateTime(), u"ddd, dd MMM yyyy hh:mm:ss ").toLatin1() +
               QDateTime::currentDateTime().toString(u"t").toLatin1());
    append(headers, "From: " + mailbox(message.fromName, message.fromAddress));
    append(headers, "To: " + toHeader.join(", "));
    append(headers, "Subject: " + headerText(message.subject));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    curl_mimepart *body = curl_mime_addpart(mime.get());
    const QByteArray bodyText = message.body.toUtf8();
    // The text is copied into the part. Its explicit size means no terminator is needed.
    curl_mime_data(body, bodyText.constData(), static_cast<size_t>(bodyText.size()));
    curl_mime_type(body, "text/plain; charset=UTF-8");
    curl_mime_encoder(body, "quoted-printable");
    for (const QString &path : message.attachments) {
        curl_mimepart *part = curl_mime_addpart(mime.get());
        // Only the path is stored here; the file is read during the transfer. This call also sets
        // the part's file name, so the UTF-8 name has to be set after it.
        curl_mime_filedata(part, QFile::encodeName(path).constData());
        curl_mime_filename(part, QFileInfo(path).fileName().toUtf8().constData());
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());

    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK)
        return;
    // libcurl's detailed message is preferred; the general text for the code stands in when the
    // buffer was left empty.
    const QString reason = detail[0] ? QString::fromUtf8(detail) : QString::fromUtf8(curl_easy_strerror(code));
    if (isConnectFailure(code))
        throw SmtpConnectError(reason);
    throw SmtpSendError(reason);
}

} // namespace quenza::mail
