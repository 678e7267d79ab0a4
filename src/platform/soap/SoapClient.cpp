#include "platform/soap/SoapClient.h"

#include "platform/Errors.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/InterfaceRegistry.h"
#include "platform/soap/SoapFault.h"
#include "platform/soap/StreamedBase64.h"
#include "platform/soap/TypeRegistry.h"

#include <QByteArray>

#include <curl/curl.h>

#include <exception>
#include <functional>
#include <memory>

namespace quenza::soap {

namespace {

constexpr long receiveBufferBytes = 512 * 1024;

struct HttpAnswer {
    long status = 0;
    QString statusLine; // "HTTP/1.1 500 Internal Server Error"
};

// One POST on the client's kept handle; the body of the answer goes to `receive` as it arrives.
// Raises quenza::Error with curl's text when the transport fails.
class HttpPost final {
public:
    using Receiver = std::function<void(QByteArrayView)>;

    HttpPost(CURL *handle, const QString &url, const TransportSettings &settings)
        : m_handle(handle)
        , m_url(url.toUtf8())
        , m_settings(settings) {}

    HttpAnswer send(const QByteArray &soapAction, const QByteArray &body, Receiver receive) {
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
        const QByteArray action = "SOAPAction: \"" + soapAction + '"';
        for (const QByteArray &header :
             {QByteArray("Content-Type: text/xml; charset=utf-8"), action, QByteArray("Expect:")})
            headers.reset(curl_slist_append(headers.release(), header.constData()));

        m_receive = std::move(receive);
        char errorText[CURL_ERROR_SIZE] = {};
        CURL *handle = m_handle;
        curl_easy_setopt(handle, CURLOPT_URL, m_url.constData());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"); // a service address is never a file or FTP URL
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_settings.connectTimeoutSeconds));
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(m_settings.totalTimeoutSeconds));
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_settings.idleTimeoutSeconds));
        // Large reads: a download's base64 then arrives in few blocks, each decoded and written whole.
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, receiveBufferBytes);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpPost::onBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &HttpPost::onHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
        const QByteArray caFile = m_settings.caFile.toLocal8Bit();
        if (!caFile.isEmpty()) // the settings are the client's own, so the handle's default stays otherwise
            curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData());

        const CURLcode code = curl_easy_perform(handle);
        // The handle outlives this call: nothing may point into it afterwards.
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (code != CURLE_OK) {
            const QString text =
                errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(code));
            throw Error(text);
        }
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &m_answer.status);
        return m_answer;
    }

    // The status of the answer as soon as its status line has arrived.
    long status() const { return m_answer.status; }

private:
    static size_t onBody(char *data, size_t size, size_t count, void *self) {
        auto *post = static_cast<HttpPost *>(self);
        try {
            post->m_receive(QByteArrayView(data, static_cast<qsizetype>(size * count)));
            return size * count;
        } catch (...) {
            // No exception may cross the library; it is raised again once curl has returned.
            post->m_failure = std::current_exception();
            return 0;
        }
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self) {
        auto *post = static_cast<HttpPost *>(self);
        const QByteArrayView line(data, static_cast<qsizetype>(size * count));
        if (line.startsWith("HTTP/")) { // the last status line wins (after "100 Continue")
            post->m_answer.statusLine = QString::fromLatin1(line).trimmed();
            post->m_answer.status = post->m_answer.statusLine.section(u' ', 1, 1).toLong();
        }
        return size * count;
    }

    CURL *m_handle;
    QByteArray m_url;
    TransportSettings m_settings;
    Receiver m_receive;
    HttpAnswer m_answer;
    std::exception_ptr m_failure;
};

// An answer with a status other than 200 is a fault when its body says so, else an HTTP error.
[[noreturn]] void raiseHttpError(const HttpAnswer &answer, const QByteArray &body, DataContract &response) {
    try {
        readEnvelope(body, response);
    } catch (const SoapFault &) {
        throw;
    } catch (const Error &) {
        // not a fault: report the status below
    }
    throw Error(answer.statusLine.isEmpty() ? QStringLiteral("HTTP status %1").arg(answer.status) : answer.statusLine);
}

} // namespace

// The handle of one client: its connection cache holds the kept connection, its cookie engine the
// service's cookies (in memory only).
struct SoapClient::Connection {
    Connection() {
        static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (initialised != CURLE_OK)
            throw Error(QStringLiteral("The HTTP library cannot start: %1")
                            .arg(QString::fromUtf8(curl_easy_strerror(initialised))));
        handle = curl_easy_init();
        if (!handle)
            throw OutOfResourcesError(QStringLiteral("No HTTP handle is available"));
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    }
    ~Connection() { curl_easy_cleanup(handle); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    CURL *handle = nullptr;
};

SoapClient::SoapClient(QString url, QString interfaceName, TransportSettings settings)
    : m_url(std::move(url))
    , m_interfaceName(std::move(interfaceName))
    , m_settings(settings) {}

SoapClient::~SoapClient() = default;
SoapClient::SoapClient(SoapClient &&) noexcept = default;
SoapClient &SoapClient::operator=(SoapClient &&) noexcept = default;

SoapClient::Connection &SoapClient::connection() {
    if (!m_connection)
        m_connection = std::make_unique<Connection>();
    return *m_connection;
}

namespace {
struct Prepared {
    QString operation;
    QByteArray soapAction;
    QByteArray body;
};

Prepared prepare(const QString &interfaceName, const DataContract &request) {
    const InterfaceInfo contract = InterfaceRegistry::instance().require(interfaceName);
    const QString operation = TypeRegistry::instance().require(request.contractType().className).xmlName;
    return {operation, contract.soapAction(operation).toUtf8(), writeEnvelope(request)};
}
} // namespace

void SoapClient::call(const DataContract &request, DataContract &response) {
    const Prepared prepared = prepare(m_interfaceName, request);
    try {
        QByteArray answerBody;
        const HttpAnswer answer =
            HttpPost(connection().handle, m_url, m_settings)
                .send(prepared.soapAction, prepared.body, [&](QByteArrayView chunk) { answerBody.append(chunk); });
        if (answer.status != 200)
            raiseHttpError(answer, answerBody, response);
        readEnvelope(answerBody, response);
    } catch (const SoapFault &) {
        throw;
    } catch (const Error &error) {
        throw Error(QStringLiteral("%1 at %2: %3").arg(prepared.operation, m_url, error.message()));
    }
}

void SoapClient::callStreaming(const DataContract &request, DataContract &response, const QString &bytesElement,
                               QIODevice &sink) {
    const Prepared prepared = prepare(m_interfaceName, request);
    try {
        StreamedBytesReader reader(response, bytesElement, sink);
        QByteArray errorBody; // the body of an answer that is no success (a fault, an error page)
        HttpPost post(connection().handle, m_url, m_settings);
        const HttpAnswer answer = post.send(prepared.soapAction, prepared.body, [&](QByteArrayView chunk) {
            if (post.status() == 200)
                reader.addData(chunk);
            else
                errorBody.append(chunk);
        });
        if (answer.status != 200)
            raiseHttpError(answer, errorBody, response);
        reader.finish();
    } catch (const SoapFault &) {
        throw;
    } catch (const Error &error) {
        throw Error(QStringLiteral("%1 at %2: %3").arg(prepared.operation, m_url, error.message()));
    }
}

} // namespace quenza::soap
