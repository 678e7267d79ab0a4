#include "platform/automation/RemoteProxy.h"

#include "platform/Errors.h"
#include "platform/VariantCbor.h"
#include "platform/automation/WireFormat.h"

#include <QCborValue>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <curl/curl.h>

#include <mutex>

namespace quenza::automation {

namespace {

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int secondsSetting(const char *name, int defaultMs) {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue(name, &ok);
    return ok && seconds > 0 ? seconds * 1000 : defaultMs;
}

// The host part of the URL. A computer name comes from outside, so only host names and IP
// addresses pass: anything else could change which URL is requested.
QString urlHost(const QString &computer) {
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9._-]*[A-Za-z0-9])?$"));
    in6_addr address{};
    if (inet_pton(AF_INET6, computer.toLatin1().constData(), &address) == 1)
        return QLatin1Char('[') + computer + QLatin1Char(']');
    if (hostName.match(computer).hasMatch())
        return computer;
    throw Error(QStringLiteral("Invalid computer name \"%1\"").arg(computer));
}

struct Answer {
    long status = 0;
    QByteArray body;
    bool tooLarge = false;
    qsizetype limit = 0;
};

size_t collect(char *data, size_t size, size_t count, void *userData) {
    auto *answer = static_cast<Answer *>(userData);
    const size_t bytes = size * count;
    if (answer->body.size() + qsizetype(bytes) > answer->limit) {
        answer->tooLarge = true;
        return 0; // aborts the transfer
    }
    answer->body.append(data, qsizetype(bytes));
    return bytes;
}

} // namespace

RemoteOptions RemoteOptions::fromEnvironment() {
    RemoteOptions options;
    options.connectTimeoutMs = secondsSetting("QUENZA_CONNECT_TIMEOUT", options.connectTimeoutMs);
    options.callTimeoutMs = secondsSetting("QUENZA_CALL_TIMEOUT", options.callTimeoutMs);
    options.caFile = qEnvironmentVariable("QUENZA_CA_FILE");
    return options;
}

class RemoteProxyPrivate {
public:
    RemoteProxyPrivate(const RemoteEndpoint &endpoint, const RemoteOptions &proxyOptions);
    ~RemoteProxyPrivate();

    // Sends one request and returns the answer's map; raises on transport faults and error answers.
    QCborMap request(const char *verb, const QString &path, const QCborMap &frame, long timeoutMs);

    RemoteOptions options;
    QString baseUrl;
    QString token;
    qint64 lastRequestId = 0;
    CURL *curl = nullptr;
    curl_slist *headers = nullptr;
};

RemoteProxyPrivate::RemoteProxyPrivate(const RemoteEndpoint &endpoint, const RemoteOptions &proxyOptions)
    : options(proxyOptions) {
    if (endpoint.port <= 0 || endpoint.port > 65535)
        throw Error(
            QStringLiteral("Invalid port %1 for the automation server on %2").arg(endpoint.port).arg(endpoint.host));
    baseUrl = (endpoint.tls ? QStringLiteral("https://") : QStringLiteral("http://")) +
              urlHost(endpoint.host.trimmed()) + QLatin1Char(':') + QString::number(endpoint.port);
    initialiseCurl();
    curl = curl_easy_init();
    if (!curl)
        throw OutOfResourcesError(QStringLiteral("Cannot reach %1: no transfer handle").arg(baseUrl));
    headers = curl_slist_append(headers, "Content-Type: application/cbor");
    headers = curl_slist_append(headers, "Accept: application/cbor");
}

RemoteProxyPrivate::~RemoteProxyPrivate() {
    curl_slist_free_all(headers);
    if (curl)
        curl_easy_cleanup(curl);
}

QCborMap RemoteProxyPrivate::request(const char *verb, const QString &path, const QCborMap &frame, long timeoutMs) {
    const QString url = baseUrl + path;
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray body = frame.isEmpty() ? QByteArray() : frame.toCborValue().toCbor();
    const QByteArray caFile = options.caFile.toLocal8Bit();
    Answer answer;
    answer.limit = options.maxAnswerBytes;
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());

    const CURLcode code = curl_easy_perform(curl);
    if (answer.tooLarge)
        throw Error(QStringLiteral("Cannot call the automation server at %1: the answer is larger than %2 bytes")
                        .arg(url)
                        .arg(options.maxAnswerBytes));
    if (code != CURLE_OK) {
        const QString detail =
            errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(code));
        throw Error(QStringLiteral("Cannot reach the automation server at %1: ").arg(baseUrl) + detail);
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);

    QCborMap answerFrame;
    try {
        answerFrame = wire::parseFrame(answer.body, QStringLiteral("Invalid answer from %1").arg(url));
    } catch (const Error &) {
        if (answer.status != 200)
            throw Error(QStringLiteral("The automation server at %1 refused the request with HTTP status %2")
                            .arg(url)
                            .arg(answer.status));
        throw;
    }
    wire::raiseIfError(answerFrame);
    if (answer.status != 200)
        throw Error(QStringLiteral("The automation server at %1 refused the request with HTTP status %2")
                        .arg(url)
                        .arg(answer.status));
    return answerFrame;
}

RemoteProxy::RemoteProxy(const QString &classId, const RemoteEndpoint &endpoint, const RemoteOptions &options)
    : d(std::make_unique<RemoteProxyPrivate>(endpoint, options)) {
    QCborMap frame;
    frame.insert(wire::ClassIdField, classId);
    const QCborMap answer =
        d->request("POST", QString::fromLatin1(wire::ObjectsPath), frame, long(d->options.callTimeoutMs));
    d->token = answer.value(wire::TokenField).toString();
    if (d->token.isEmpty())
        throw Error(QStringLiteral("Invalid answer from %1: no session token").arg(d->baseUrl));
}

RemoteProxy::~RemoteProxy() {
    try {
        d->request("DELETE", QString::fromLatin1(wire::ObjectsPath) + QLatin1Char('/') + d->token, {},
                   long(d->options.connectTimeoutMs));
    } catch (const std::exception &) {
        // The server is gone or already dropped the session: nothing is left to release.
    }
}

QVariant RemoteProxy::invoke(const QString &method, QVariantList &arguments) {
    QCborMap frame;
    frame.insert(wire::TokenField, d->token);
    frame.insert(wire::MethodField, method);
    frame.insert(wire::ArgumentsField, wire::argumentsToCbor(arguments));
    frame.insert(wire::RequestIdField, ++d->lastRequestId);
    const QCborMap answer =
        d->request("POST", QString::fromLatin1(wire::InvokePath), frame, long(d->options.callTimeoutMs));
    const QVariant result = variant::fromCbor(answer.value(wire::ResultField));
    arguments = wire::argumentsFromCbor(answer.value(wire::ArgumentsField));
    return result;
}

} // namespace quenza::automation
