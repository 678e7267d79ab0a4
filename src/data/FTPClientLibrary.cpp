/*
 * Wraps each call to the file-transfer service so that errors end up as a code and a text in
 * m_salida. The operations do their work inside failureOf, which catches what is raised; they then
 * record the failure under their own code. Listing and downloads first check the address, then
 * build the request from the public properties and send it through the shared proxy. The download
 * to a file is built on the streaming download, which has already set the outcome when it returns
 * false.
 */
#include "data/FTPClientLibrary.h"

#include "platform/Errors.h"
#include "platform/soap/SoapClient.h"

#include <QHostAddress>
#include <QSaveFile>
#include <QUrl>

#include <exception>
#include <optional>

using namespace SFTPServiceManager;
using namespace Qt::StringLiterals;

namespace {

constexpr qint32 failedListing = -1;
constexpr qint32 failedDownload = 1;

// Raises quenza::Error when the address cannot carry the FTP password safely.
void checkCarriesPassword(const QString &address) {
    // Decides from the address text alone, without a name lookup. An address without a scheme is
    // refused as neither HTTP nor HTTPS.
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return;
    if (scheme != u"http")
        throw quenza::Error(u"La dirección del servicio \"%1\" no es una dirección HTTP o HTTPS"_s.arg(address));
    const QString host = url.host();
    const QHostAddress ip(host);
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 || (!ip.isNull() && ip.isLoopback()))
        return;
    throw quenza::Error(u"La contraseña FTP no se envía sin cifrar a %1: use HTTPS o una dirección local"_s.arg(host));
}

// Runs a call and turns whatever it raises into a failure text; nothing leaves the client.
template <typename Call> std::optional<QString> failureOf(Call &&call) noexcept {
    try {
        call();
        return std::nullopt;
    } catch (const std::exception &error) {
        return quenza::messageOf(error);
    } catch (...) {
        return u"Error desconocido"_s;
    }
}

} // namespace

TFTPClientCustomObject::TFTPClientCustomObject() {
    registerFTPServiceManager();
    m_salida.CODIGO_SALIDA.set(0);
    m_salida.DESCRIPCION_SALIDA.set(QString());
}

// Defined here because the header only forward-declares SoapClient, and unique_ptr needs the
// complete type to destroy it.
TFTPClientCustomObject::~TFTPClientCustomObject() = default;

QString TFTPClientCustomObject::defaultURL() {
    bool ok = false;
    // An unset or non-numeric setting leaves `ok` false, and a number outside 1 to 65535 is
    // ignored as well: 70000 gives the default port 57132.
    const int port = qEnvironmentVariableIntValue("QUENZA_FTPSERVICE_PORT", &ok);
    return u"http://127.0.0.1:%1/SFTPServiceManager.svc"_s.arg(ok && port > 0 && port < 65536 ? port : 57132);
}

QString TFTPClientCustomObject::serviceUrl() const {
    return URL.isEmpty() ? defaultURL() : URL;
}

quenza::soap::SoapClient &TFTPClientCustomObject::proxy() {
    const QString url = serviceUrl();
    // URL is a public field that may change between calls, so the address is compared on each use.
    // A new proxy replaces the old one, and a reference obtained earlier must not be kept across
    // that.
    if (!m_proxy || m_proxy->url() != url)
        m_proxy = std::make_unique<quenza::soap::SoapClient>(url, interfaceName);
    return *m_proxy;
}

std::unique_ptr<T_INFO_FTP> TFTPClientCustomObject::buildRequest() const {
    auto request = std::make_unique<T_INFO_FTP>();
    request->Host.set(Host);
    request->Password.set(Password);
    request->Port.set(Port);
    request->Route.set(Route);
    request->User.set(User);
    request->Directory.set(Directory);
    request->Proxy.set(Proxy);
    request->ProxyPort.set(ProxyPort);
    // Zero and negative offsets are both left out of the request.
    if (Offset > 0)
        request->Offset.set(Offset);
    return request;
}

void TFTPClientCustomObject::setOutcome(qint32 code, const QString &description) {
    m_salida.CODIGO_SALIDA.set(code);
    m_salida.DESCRIPCION_SALIDA.set(description);
}

void TFTPClientCustomObject::copyOutcome(const T_SALIDA *result) {
    // Raised inside failureOf, so a missing result ends as a failure outcome and not as an
    // exception for the caller.
    if (!result)
        throw quenza::Error(u"El servicio no devolvió un resultado"_s);
    setOutcome(result->CODIGO_SALIDA.get(), result->DESCRIPCION_SALIDA.get());
}

const T_SALIDA &TFTPClientCustomObject::GetDirectoryRemoteFtpHost() {
    const auto failure = failureOf([&] {
        const QString url = serviceUrl();
        // Must come before the call, because the request built below carries the password.
        checkCarriesPassword(url);
        SFTPServiceManager::GetDirectoryRemoteFtpHost request;
        request._P_INFO_FTP.set(buildRequest());
        GetDirectoryRemoteFtpHostResponse response;
        proxy().call(request, response);
        copyOutcome(response.GetDirectoryRemoteFtpHostResult.get().get());
    });
    if (failure)
        setOutcome(failedListing, *failure);
    return m_salida;
}

QByteArray TFTPClientCustomObject::DownloadFileFromFtpHost() {
    QByteArray bytes;
    const auto failure = failureOf([&] {
        const QString url = serviceUrl();
        checkCarriesPassword(url);
        SFTPServiceManager::DownloadFileFromFtpHost request;
        request._P_INFO_FTP.set(buildRequest());
        DownloadFileFromFtpHostResponse response;
        proxy().call(request, response);
        // Assigned as the last step, so a failure before it leaves nothing to return.
        bytes = response.DownloadFileFromFtpHostResult.get();
    });
    if (!failure)
        return bytes;
    setOutcome(failedDownload, *failure);
    return {};
}

bool TFTPClientCustomObject::DownloadFileFromFtpHost(QIODevice &sink) {
    const auto failure = failureOf([&] {
        const QString url = serviceUrl();
        checkCarriesPassword(url);
        SFTPServiceManager::DownloadFileFromFtpHost request;
        request._P_INFO_FTP.set(buildRequest());
        DownloadFileFromFtpHostResponse response;
        // The bytes go straight to the sink, which may already hold part of the file when the call
        // fails; the caller has to discard them.
        proxy().callStreaming(request, response, u"DownloadFileFromFtpHostResult"_s, sink);
    });
    if (failure)
        setOutcome(failedDownload, *failure);
    return !failure;
}

bool TFTPClientCustomObject::DownloadFileFromFtpHostToFile(const QString &filePath) {
    // QSaveFile writes to a temporary file and puts it in place of the target on commit, so an
    // existing file survives a broken download.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        setOutcome(failedDownload, u"No se puede escribir el archivo %1: %2"_s.arg(filePath, file.errorString()));
        return false;
    }
    if (!DownloadFileFromFtpHost(file)) {
        // The outcome is left alone here, since the streaming download has already recorded why it
        // failed.
        file.cancelWriting();
        return false;
    }
    // Writing can still fail at this point, after a complete download, so the outcome is set
    // again.
    if (!file.commit()) {
        setOutcome(failedDownload, u"No se puede escribir el archivo %1: %2"_s.arg(filePath, file.errorString()));
        return false;
    }
    return true;
}

const T_SALIDA &TFTPClientCustomObject::IsServiceOnline() {
    const auto failure = failureOf([&] {
        // No address check is needed: this request carries no FTP data.
        SFTPServiceManager::IsServiceOnline request;
        IsServiceOnlineResponse response;
        proxy().call(request, response);
        copyOutcome(response.IsServiceOnlineResult.get().get());
    });
    if (failure)
        setOutcome(failedListing, *failure);
    return m_salida;
}
