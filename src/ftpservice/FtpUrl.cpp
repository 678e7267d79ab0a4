/*
 * Builds the URL text for libcurl from an account and a remote path. ftpUrl checks the account,
 * encodedPath turns the path into URL form, and a libcurl URL handle joins the parts into one
 * string. A failed check throws, so no partial URL is returned.
 */
#include "ftpservice/FtpUrl.h"

#include "ftpservice/CommandText.h"
#include "ftpservice/FtpError.h"

#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <memory>

namespace quenza::ftpservice {

namespace {

struct UrlDeleter {
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};

[[noreturn]] void refuse(const QString &what) {
    throw FtpError(what, 0);
}

// "/NORTE/ENERO" as a directory gives "/%2FNORTE/ENERO/"; "a b/c" as a file gives "/a%20b/c". The
// control-character check needs the raw path, since encoding would turn a line feed into %0A.
QByteArray encodedPath(const QString &path, FtpUrlKind kind) {
    if (holdsControlCharacter(path))
        refuse(QStringLiteral("The remote path \"%1\" holds a control character (such as CR or LF) and is refused")
                   .arg(withVisibleControls(path)));
    // The first slash of a URL path only separates it from the host; "%2F" makes the path absolute.
    QByteArray encoded = path.startsWith(u'/') ? QByteArray("/%2F") : QByteArray("/");
    // Empty parts are dropped: "a//b" and "a/b/" both give the segments a and b.
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            encoded += '/';
        encoded += QUrl::toPercentEncoding(segments[i]);
    }
    // libcurl takes an FTP URL ending in a slash as a directory. The root "/" becomes "/%2F/",
    // while an empty path stays "/", the login directory.
    if (kind == FtpUrlKind::Directory) {
        if (!encoded.endsWith('/'))
            encoded += '/';
    } else if (segments.isEmpty()) {
        refuse(QStringLiteral("No remote file was named"));
    }
    return encoded;
}

} // namespace

QByteArray ftpUrl(const FtpAccount &account, const QString &path, FtpUrlKind kind) {
    checkAccountText(account);
    if (account.host.isEmpty())
        refuse(QStringLiteral("No FTP server was named"));
    if (account.port < 1 || account.port > 65535)
        refuse(QStringLiteral("The FTP port %1 is not a port number").arg(account.port));

    // libcurl's URL parser checks the host: a name or address, nothing that could smuggle in a
    // user, a path or a second host.
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    // Brackets keep the colons of an IPv6 address apart from the port's: "::1" becomes "[::1]".
    QString host = account.host;
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']';
    const QByteArray hostBytes = host.toUtf8();
    const QByteArray portBytes = QByteArray::number(account.port);
    const QByteArray pathBytes = encodedPath(path, kind);
    if (curl_url_set(url.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, hostBytes.constData(), 0) != CURLUE_OK)
        refuse(QStringLiteral("\"%1\" is not an FTP server name or address").arg(account.host));
    curl_url_set(url.get(), CURLUPART_PORT, portBytes.constData(), 0);
    // Set without CURLU_URLENCODE because the path is already encoded; a second pass would turn
    // %2F into %252F.
    curl_url_set(url.get(), CURLUPART_PATH, pathBytes.constData(), 0);
    char *text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
        refuse(QStringLiteral("\"%1\" is not an FTP server name or address").arg(account.host));
    QByteArray result(text);
    curl_free(text);
    return result;
}

} // namespace quenza::ftpservice
