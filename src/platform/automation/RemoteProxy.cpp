/*
 * Carries method calls on a remote object as CBOR frames over HTTP(S) with libcurl. The
 * constructor opens a session and keeps its token, later calls send that token with a fresh
 * request id, and the destructor releases the session. An exchange whose answer matters goes
 * through start(), runUntilDone() and finish(), which share one multi handle, its connection cache
 * and a pool of transfer handles. Nothing locks this state, so calls on one proxy must not overlap
 * between threads.
 */
#include "platform/automation/RemoteProxy.h"

#include "platform/Errors.h"
#include "platform/VariantCbor.h"
#include "platform/automation/WireFormat.h"

#include <QCborArray>
#include <QCborValue>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace quenza::automation {

namespace {

// Global set-up has to come before other libcurl use and runs once per process, even when several
// threads make their first proxy together.
void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Reads whole seconds and returns milliseconds: "30" gives 30000. An unset, non-numeric, zero or
// negative value leaves the default.
int secondsSetting(const char *name, int defaultMs) {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue(name, &ok);
    return ok && seconds > 0 ? seconds * 1000 : defaultMs;
}

// The host part of the URL. A computer name comes from outside, so only host names and IP
// addresses pass: anything else could change which URL is requested.
QString urlHost(const QString &computer) {
    // The first and last characters must be letters or digits: "db-1.local" passes, while "db:81",
    // "user@db" and "db/x" do not.
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9._-]*[A-Za-z0-9])?$"));
    in6_addr address{};
    // The brackets keep the colons of an IPv6 address apart from the port that follows: "::1"
    // becomes "[::1]".
    if (inet_pton(AF_INET6, computer.toLatin1().constData(), &address) == 1)
        return QLatin1Char('[') + computer + QLatin1Char(']');
    if (hostName.match(computer).hasMatch())
        return computer;
    throw Error(QStringLiteral("Invalid computer name \"%1\"").arg(computer));
}

// Idle connections a proxy keeps at least.
constexpr int MostConnections = 8;

// What collect() needs while a body arrives. The handle is borrowed from the Transfer, and the
// limit must be set before the transfer starts, since 0 would refuse any data.
struct Answer {
    CURL *easy = nullptr;
    long status = 0;
    QByteArray body;
    bool tooLarge = false;
    qsizetype limit = 0;
};

// Called by libcurl for each piece of the body; returning fewer bytes than were offered makes it
// abort. With a limit of 100 and 90 bytes held, a piece of 20 is refused whole. The flag lets
// finish() tell this from a network fault.
size_t collect(char *data, size_t size, size_t count, void *userData) {
    auto *answer = static_cast<Answer *>(userData);
    const size_t bytes = size * count;
    if (answer->body.size() + qsizetype(bytes) > answer->limit) {
        answer->tooLarge = true;
        return 0; // aborts the transfer
    }
    if (answer->body.isEmpty()) {
        // A large answer (a dataset) then lands in one buffer instead of being copied as it grows.
        curl_off_t announced = -1;
        curl_easy_getinfo(answer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        // The length is only the server's claim: it is -1 when unknown, and one above the limit
        // must not cause an allocation.
        if (announced > 0 && announced <= answer->limit)
            answer->body.reserve(qsizetype(announced));
    }
    answer->body.append(data, qsizetype(bytes));
    return bytes;
}

} // namespace

// Variables that are not set keep the struct's time-outs; an empty caFile makes start() leave
// libcurl's default certificate store in use.
RemoteOptions RemoteOptions::fromEnvironment() {
    RemoteOptions options;
    options.connectTimeoutMs = secondsSetting("QUENZA_CONNECT_TIMEOUT", options.connectTimeoutMs);
    options.callTimeoutMs = secondsSetting("QUENZA_CALL_TIMEOUT", options.callTimeoutMs);
    options.caFile = qEnvironmentVariable("QUENZA_CA_FILE");
    return options;
}

// One HTTP exchange on one transfer handle of the proxy's multi handle.
struct Transfer {
    CURL *easy = nullptr;
    QByteArray url;
    // libcurl reads the request body from this buffer without a copy, so it must stay unchanged
    // until the transfer has ended.
    QByteArray body;
    QByteArray caFile;
    // The handle holds pointers to this member, to errorText and to the Transfer itself, so a
    // started Transfer must stay at its address; that is why it lives on the heap.
    Answer answer;
    char errorText[CURL_ERROR_SIZE] = {};
    bool done = false;
    // Meaningful only once done is set.
    CURLcode code = CURLE_OK;
};

class RemoteProxyPrivate {
public:
    RemoteProxyPrivate(const RemoteEndpoint &endpoint, const RemoteOptions &proxyOptions);
    ~RemoteProxyPrivate();

    // Sends one request and returns the answer's map; raises on transport faults and error answers.
    QCborMap request(const char *verb, const QString &path, const QCborMap &frame, long timeoutMs);

    // Starts a request on a free transfer handle; the multi handle carries it from then on.
    std::unique_ptr<Transfer> start(const char *verb, const QString &path, const QCborMap &frame, long timeoutMs);
    // Drives every transfer in flight until each of `wanted` is done; warm-ups that end meanwhile
    // leave their connection in the multi handle's cache for the next requests.
    void runUntilDone(const std::vector<Transfer *> &wanted);
    // The answer of a finished transfer; frees its handle. Raises as request() does.
    QCborMap finish(std::unique_ptr<Transfer> transfer, const QString &path);

    RemoteOptions options;
    QString baseUrl;
    QString token;
    // Raised before each invoke frame is sent, so the first one carries 1. A group sent by
    // invokeInOrder() uses a single number.
    qint64 lastRequestId = 0;
    CURLM *multi = nullptr;
    std::vector<CURL *> idle; // transfer handles not in use
    // Requests sent only to open connections. They stay here until runUntilDone() sees them end,
    // and nobody reads their answers.
    std::vector<std::unique_ptr<Transfer>> warming;
    // Shared by all transfers. libcurl keeps the pointer without copying the list, so it is freed
    // after the handles.
    curl_slist *headers = nullptr;
};

RemoteProxyPrivate::RemoteProxyPrivate(const RemoteEndpoint &endpoint, const RemoteOptions &proxyOptions)
    : options(proxyOptions) {
    // Port and host are checked before any curl resource exists, because the destructor does not
    // run when this constructor throws.
    if (endpoint.port <= 0 || endpoint.port > 65535)
        throw Error(
            QStringLiteral("Invalid port %1 for the automation server on %2").arg(endpoint.port).arg(endpoint.host));
    baseUrl = (endpoint.tls ? QStringLiteral("https://") : QStringLiteral("http://")) +
              urlHost(endpoint.host.trimmed()) + QLatin1Char(':') + QString::number(endpoint.port);
    initialiseCurl();
    multi = curl_multi_init();
    if (!multi)
        throw OutOfResourcesError(QStringLiteral("Cannot reach %1: no transfer handle").arg(baseUrl));
    // The cache would otherwise shrink to four connections per transfer in flight, closing the
    // spare connections while single calls run.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, long(std::max(MostConnections, options.spareConnections + 1)));
    headers = curl_slist_append(headers, "Content-Type: application/cbor");
    headers = curl_slist_append(headers, "Accept: application/cbor");
}

// Transfers still in flight are taken off the multi handle before their own handles are freed; the
// multi handle itself goes after them, and the header list last.
RemoteProxyPrivate::~RemoteProxyPrivate() {
    for (const auto &transfer : warming) {
        if (transfer->done)
            continue; // its handle is idle already
        curl_multi_remove_handle(multi, transfer->easy);
        curl_easy_cleanup(transfer->easy);
    }
    for (CURL *easy : idle)
        curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
}

std::unique_ptr<Transfer> RemoteProxyPrivate::start(const char *verb, const QString &path, const QCborMap &frame,
                                                    long timeoutMs) {
    auto transfer = std::make_unique<Transfer>();
    if (!idle.empty()) {
        transfer->easy = idle.back();
        idle.pop_back();
        // A pooled handle still has the options of its last use, including pointers into a
        // Transfer that may be gone; the reset drops them. Open connections are not lost, as the
        // multi handle keeps them.
        curl_easy_reset(transfer->easy);
    } else {
        transfer->easy = curl_easy_init();
        if (!transfer->easy)
            throw OutOfResourcesError(QStringLiteral("Cannot reach %1: no transfer handle").arg(baseUrl));
    }
    CURL *curl = transfer->easy;
    transfer->url = (baseUrl + path).toUtf8();
    // An empty frame means no body at all, as for GET and DELETE, rather than an encoded empty
    // map.
    transfer->body = frame.isEmpty() ? QByteArray() : frame.toCborValue().toCbor();
    transfer->caFile = options.caFile.toLocal8Bit();
    transfer->answer.limit = options.maxAnswerBytes;
    transfer->answer.easy = curl;
    // Lets runUntilDone() get from a finished curl handle back to its Transfer.
    curl_easy_setopt(curl, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(curl, CURLOPT_URL, transfer->url.constData());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Setting POSTFIELDS is what makes libcurl send a body; CUSTOMREQUEST only replaces the verb
    // in the request line. The size is given explicitly because CBOR may contain zero bytes.
    if (qstrcmp(verb, "GET") != 0) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, transfer->body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer->body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer->answer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer->errorText);
    // Keeps libcurl from using signals for time-outs, which does not work well in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
    // Covers the whole exchange, connecting included. It must be above 0, which libcurl takes as
    // no limit, because runUntilDone() relies on each transfer ending.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to match the host name in the URL.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!transfer->caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, transfer->caFile.constData());
    // A parallel request opens a connection of its own rather than waiting for a busy one.
    curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 0L);
    // A connection idle for longer than this is not reused, since the server closes idle
    // connections after a time of its own.
    curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, long(wire::ClientIdleConnectionSeconds));
    const CURLMcode added = curl_multi_add_handle(multi, curl);
    if (added != CURLM_OK) {
        // The handle was never added, so it goes straight back to the pool; the reset on its next
        // use clears the pointers to this Transfer.
        idle.push_back(curl);
        throw Error(QStringLiteral("Cannot reach the automation server at %1: ").arg(baseUrl) +
                    QString::fromUtf8(curl_multi_strerror(added)));
    }
    return transfer;
}

// Repeats three steps: let libcurl move data, collect the transfers that ended, wait for more
// activity. An empty list returns at once. A failed transfer also counts as done; its code is left
// for finish() to judge.
void RemoteProxyPrivate::runUntilDone(const std::vector<Transfer *> &wanted) {
    const auto allDone = [&] {
        return std::all_of(wanted.begin(), wanted.end(), [](const Transfer *transfer) { return transfer->done; });
    };
    // Every transfer has its own time-out, so the loop ends.
    while (!allDone()) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer *transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            transfer->done = true;
            transfer->code = message->data.result;
            // Nobody calls finish() for a warm-up, so its handle returns to the pool here. A
            // wanted transfer keeps its handle until finish(). The message is read before this
            // point because removing the handle invalidates it.
            const auto warm = std::find_if(warming.begin(), warming.end(),
                                           [&](const auto &candidate) { return candidate.get() == transfer; });
            if (warm != warming.end()) {
                curl_multi_remove_handle(multi, transfer->easy);
                idle.push_back(transfer->easy);
            }
        }
        // Checked again before the wait, so a finished call is not held up by as much as 100 ms.
        if (allDone())
            break;
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // Erased only after the loop: invokeTogether() passes pointers to these very entries as
    // `wanted`, and allDone() still reads them.
    std::erase_if(warming, [](const auto &transfer) { return transfer->done; });
}

// Checks from the most specific cause to the least: size limit, transport fault, unreadable body,
// lost session, error in the frame, bare HTTP status. The handle joins the pool first, so each of
// the throws below leaves it reusable; it is not reset before the next start(), so its response
// code can still be read.
QCborMap RemoteProxyPrivate::finish(std::unique_ptr<Transfer> transfer, const QString &path) {
    curl_multi_remove_handle(multi, transfer->easy);
    idle.push_back(transfer->easy);
    const QString url = QString::fromUtf8(transfer->url);
    Answer &answer = transfer->answer;
    // Comes before the transport check because the abort in collect() also sets an error code,
    // which would be reported as an unreachable server.
    if (answer.tooLarge)
        throw Error(QStringLiteral("Cannot call the automation server at %1: the answer is larger than %2 bytes")
                        .arg(url)
                        .arg(options.maxAnswerBytes));
    if (transfer->code != CURLE_OK) {
        const QString detail = transfer->errorText[0] ? QString::fromUtf8(transfer->errorText)
                                                      : QString::fromUtf8(curl_easy_strerror(transfer->code));
        throw TransportError(QStringLiteral("Cannot reach the automation server at %1: ").arg(baseUrl) + detail);
    }
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &answer.status);

    QCborMap answerFrame;
    try {
        answerFrame = wire::parseFrame(answer.body, QStringLiteral("Invalid answer from %1").arg(url));
    } catch (const Error &) {
        // A body that is no frame, such as an HTML page sent with status 502, is reported by its
        // status; with status 200 the parse error itself is the useful one.
        if (answer.status != 200)
            throw Error(QStringLiteral("The automation server at %1 refused the request with HTTP status %2")
                            .arg(url)
                            .arg(answer.status));
        throw;
    }
    // Only a call names a session; its 404 says the server no longer holds it.
    if (answer.status == 404 && path == QLatin1String(wire::InvokePath))
        throw SessionLostError(answerFrame.value(wire::ErrorField).toString());
    // Goes before the status check so that the server's own error text wins over a bare status
    // number.
    wire::raiseIfError(answerFrame);
    if (answer.status != 200)
        throw Error(QStringLiteral("The automation server at %1 refused the request with HTTP status %2")
                        .arg(url)
                        .arg(answer.status));
    return answerFrame;
}

// Warm-ups in flight advance as well while this waits for its own transfer.
QCborMap RemoteProxyPrivate::request(const char *verb, const QString &path, const QCborMap &frame, long timeoutMs) {
    std::unique_ptr<Transfer> transfer = start(verb, path, frame, timeoutMs);
    runUntilDone({transfer.get()});
    return finish(std::move(transfer), path);
}

RemoteProxy::RemoteProxy(const QString &classId, const RemoteEndpoint &endpoint, const RemoteOptions &options)
    : d(std::make_unique<RemoteProxyPrivate>(endpoint, options)) {
    // The spare connections are opened by requests no route serves (the server answers "no such
    // resource"); they run beside the activation and stay open for later groups of calls.
    for (int i = 0; i < options.spareConnections; ++i)
        d->warming.push_back(
            d->start("GET", QString::fromLatin1(wire::ObjectsPath), {}, long(d->options.connectTimeoutMs)));
    QCborMap frame;
    frame.insert(wire::ClassIdField, classId);
    const QCborMap answer =
        d->request("POST", QString::fromLatin1(wire::ObjectsPath), frame, long(d->options.callTimeoutMs));
    // If this throws, ~RemoteProxy() does not run and no DELETE is sent; only the private part is
    // destroyed, which ends the warm-ups still in flight.
    d->token = answer.value(wire::TokenField).toString();
    if (d->token.isEmpty())
        throw Error(QStringLiteral("Invalid answer from %1: no session token").arg(d->baseUrl));
}

// Limited by the connect time-out instead of the call time-out, since the caller waits here until
// the session is released.
RemoteProxy::~RemoteProxy() {
    try {
        d->request("DELETE", QString::fromLatin1(wire::ObjectsPath) + QLatin1Char('/') + d->token, {},
                   long(d->options.connectTimeoutMs));
    } catch (const std::exception &) {
        // The server is gone or already dropped the session: nothing is left to release.
    }
}

namespace {

QCborMap callFrame(const QString &token, qint64 requestId, const QString &method, const QVariantList &arguments) {
    QCborMap frame;
    frame.insert(wire::TokenField, token);
    frame.insert(wire::MethodField, method);
    frame.insert(wire::ArgumentsField, wire::argumentsToCbor(arguments));
    frame.insert(wire::RequestIdField, requestId);
    return frame;
}

// The whole argument list is replaced by the returned one, which is how values written by the
// server reach the caller. Both parts are decoded before the assignment, so a decoding error
// leaves the caller's list as it was.
QVariant takeAnswer(const QCborMap &answer, QVariantList &arguments) {
    const QVariant result = variant::fromCbor(answer.value(wire::ResultField));
    arguments = wire::argumentsFromCbor(answer.value(wire::ArgumentsField));
    return result;
}

} // namespace

// Raises on failure and leaves `arguments` unchanged then. The request id is used up either way.
QVariant RemoteProxy::invoke(const QString &method, QVariantList &arguments) {
    const QCborMap answer =
        d->request("POST", QString::fromLatin1(wire::InvokePath),
                   callFrame(d->token, ++d->lastRequestId, method, arguments), long(d->options.callTimeoutMs));
    return takeAnswer(answer, arguments);
}

// Sends all calls in one round trip. A fault of the whole exchange is raised and leaves every
// entry untouched, while a fault of one call is stored in that call's error.
void RemoteProxy::invokeInOrder(std::vector<Call> &calls) {
    QCborArray group;
    for (const Call &call : calls) {
        QCborMap one;
        one.insert(wire::MethodField, call.method);
        one.insert(wire::ArgumentsField, wire::argumentsToCbor(call.arguments));
        group.append(one);
    }
    QCborMap frame;
    frame.insert(wire::TokenField, d->token);
    frame.insert(wire::CallsField, group);
    frame.insert(wire::RequestIdField, ++d->lastRequestId);
    const QCborMap answer =
        d->request("POST", QString::fromLatin1(wire::InvokePath), frame, long(d->options.callTimeoutMs));
    const QCborArray answers = answer.value(wire::AnswersField).toArray();
    // Answers are matched to calls by position alone, so two answers to three calls could not be
    // assigned and are refused.
    if (std::size_t(answers.size()) != calls.size())
        throw Error(QStringLiteral("Invalid answer from %1: %2 answers to a group of %3 calls")
                        .arg(d->baseUrl)
                        .arg(answers.size())
                        .arg(calls.size()));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Caught per call, so the answers after a failed one are still delivered.
        try {
            const QCborMap one = answers.at(qsizetype(i)).toMap();
            wire::raiseIfError(one);
            calls[i].result = takeAnswer(one, calls[i].arguments);
        } catch (...) {
            calls[i].error = std::current_exception();
        }
    }
}

// Sends each call as a request of its own, all in flight at once, and returns when the last has
// ended. Faults in starting or finishing a call land in its own error entry, so callers must check
// each one. Do not rely on the order in which the calls reach the server.
void RemoteProxy::invokeTogether(std::vector<Call> &calls) {
    const QString path = QString::fromLatin1(wire::InvokePath);
    // Spare connections still being set up are worth waiting for: a new one costs more.
    std::vector<Transfer *> warmingUp;
    for (const auto &transfer : d->warming)
        warmingUp.push_back(transfer.get());
    d->runUntilDone(warmingUp);
    std::vector<std::unique_ptr<Transfer>> transfers(calls.size());
    std::vector<Transfer *> wanted;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        try {
            // A start that throws leaves this slot null; the error is already recorded and the
            // last loop skips the slot.
            transfers[i] =
                d->start("POST", path, callFrame(d->token, ++d->lastRequestId, calls[i].method, calls[i].arguments),
                         long(d->options.callTimeoutMs));
            wanted.push_back(transfers[i].get());
        } catch (...) {
            calls[i].error = std::current_exception();
        }
    }
    d->runUntilDone(wanted);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (!transfers[i])
            continue;
        try {
            // Results are stored by index, whatever order the transfers ended in.
            calls[i].result = takeAnswer(d->finish(std::move(transfers[i]), path), calls[i].arguments);
        } catch (...) {
            calls[i].error = std::current_exception();
        }
    }
}

} // namespace quenza::automation
