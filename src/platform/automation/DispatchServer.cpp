#include "platform/automation/DispatchServer.h"

#include "platform/Errors.h"
#include "platform/VariantCbor.h"
#include "platform/automation/ServingThreads.h"
#include "platform/automation/SessionWorker.h"
#include "platform/automation/WireFormat.h"
#include "platform/http/KeptConnectionServer.h"

#include <QCborArray>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QIODevice>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <sys/socket.h>

namespace quenza::automation {

using http::ConnectionsEnd;
using http::KeptConnectionServer;

namespace {

// Connections served at once beyond one per session. The HTTP server holds a thread for each open
// connection while it is kept alive between calls, so with fewer threads than workstations a
// workstation's new connection would wait for another's to close (seconds over a WAN) before
// even its TLS handshake.
constexpr size_t SpareServingThreads = 32;
// Serving threads that kept idle connections may not take, so that a new connection finds one.
constexpr int ThreadsForNewConnections = 16;
// Calls a connection may carry before the server closes it. Each new connection costs a
// workstation two round trips (TCP and TLS) before its next call: over a WAN that doubles the
// sign-on if the library's default of 5 applies.
constexpr size_t KeepAliveCalls = 10'000;

// A refused request, with the HTTP status it is answered with.
class RequestFault : public Error {
public:
    RequestFault(int status, QString message)
        : Error(std::move(message))
        , m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

using Clock = std::chrono::steady_clock;

// One activated object and the worker that makes, calls and destroys it.
struct Session {
    int number = 0; // serial number, for the request log
    SessionWorker worker;
    std::unique_ptr<Dispatch> object; // touched only inside the worker's tasks
    std::string address;              // the caller's

    // Guarded by the server's sessions mutex.
    Clock::time_point created = Clock::now();
    int running = 0; // calls in progress

    // Touched only inside the worker's tasks: the last call and its answer, for a call sent again.
    qint64 lastRequestId = 0;
    QCborMap lastAnswer;

    ~Session() {
        worker.run([this] { object.reset(); });
    }
};

// Why a released session's token no longer serves; kept a while for the calls that still come.
struct Released {
    QString reason;
    Clock::time_point at;
};
constexpr size_t KeptReleasedTokens = 4096;

QString newToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

// Takes what a CBOR writer writes straight into an answer's body: an answer of megabytes (a
// dataset's) is then written once, not into a buffer of its own first and copied.
class BodyDevice final : public QIODevice {
public:
    explicit BodyDevice(std::string &body)
        : m_body(body) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override {
        const size_t needed = m_body.size() + size_t(length);
        if (needed > m_body.capacity()) // room to spare: a large write is followed by small ones
            m_body.reserve(std::max(needed + needed / 2, size_t(4096)));
        m_body.append(data, size_t(length));
        return length;
    }

private:
    std::string &m_body;
};

void setFrame(httplib::Response &response, int status, const QCborMap &frame) {
    response.status = status;
    response.body.clear();
    {
        BodyDevice body(response.body);
        QCborStreamWriter writer(&body);
        frame.toCborValue().toCbor(writer);
    }
    response.headers.erase("Content-Type");
    response.set_header("Content-Type", wire::ContentType);
}

// A connection's far end, as the HTTP server names it.
using Peer = std::pair<std::string, int>;

} // namespace

class DispatchServerPrivate {
public:
    DispatchServerPrivate(DispatchServer::Factory makeObject, DispatchServer::Options serverOptions)
        : factory(std::move(makeObject))
        , options(std::move(serverOptions)) {}

    void installRoutes();
    QCborMap createSession(const std::string &body, const std::string &address, int clientPort);
    QCborMap invoke(const std::string &body, int clientPort);
    QCborMap release(const std::string &token, int clientPort);
    void logRequest(int session, const QStringList &calls, int clientPort);
    std::shared_ptr<Session> findSession(const QString &token);
    void rememberReleased(const QString &token, QString reason);
    int reap(Clock::time_point now);
    void runReaper();
    template <typename Work> void answer(const httplib::Request &request, httplib::Response &response, Work &&work);
    // Marks the connection of an answered request to be closed when too many are kept open.
    void keepOrClose(const httplib::Request &request, httplib::Response &response);

    DispatchServer::Factory factory;
    DispatchServer::Options options;
    std::unique_ptr<ConnectionsEnd> connectionsEnd; // outlives the server, whose connections watch it
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    std::atomic<bool> listenerDone = false;
    int port = 0;

    mutable std::mutex sessionsMutex;
    std::map<QString, std::shared_ptr<Session>> sessions;
    std::map<QString, Released> released;
    int sessionsStarting = 0;

    std::thread reaper;
    std::condition_variable wakeReaper;
    bool stopping = false; // guarded by sessionsMutex

    std::atomic<int> lastSessionNumber = 0;
    std::mutex logMutex;

    // Connections that answered a request lately, by address and port, with when they last did.
    std::mutex connectionsMutex;
    std::map<Peer, Clock::time_point> keptConnections;
    int maxKeptConnections = 1;
};

void DispatchServerPrivate::logRequest(int session, const QStringList &calls, int clientPort) {
    if (!options.logRequests)
        return;
    // A method name comes from the client: anything but a plain name is not written as it came,
    // so that no request can forge or break lines of the log.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    QByteArray name;
    for (const QString &call : calls) {
        if (!name.isEmpty())
            name += '+';
        name += plainName.match(call).hasMatch() ? call.toLatin1() : QByteArray("(invalid name)");
    }
    std::lock_guard lock(logMutex);
    std::fprintf(stderr, "dispatch: session %d: %s port %d\n", session, name.constData(), clientPort);
    std::fflush(stderr);
}

void DispatchServerPrivate::keepOrClose(const httplib::Request &request, httplib::Response &response) {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(connectionsMutex);
    // A connection idle longer than the server keeps one is closed by now.
    std::erase_if(keptConnections, [&](const auto &entry) { return now - entry.second > options.idleConnectionTime; });
    const Peer connection{request.remote_addr, request.remote_port};
    keptConnections[connection] = now;
    const auto fromAddress = std::count_if(keptConnections.begin(), keptConnections.end(),
                                           [&](const auto &entry) { return entry.first.first == connection.first; });
    if (fromAddress > options.maxKeptConnectionsPerAddress || int(keptConnections.size()) > maxKeptConnections) {
        // The client sees the header and opens a new connection for its next call.
        response.set_header("Connection", "close");
        keptConnections.erase(connection);
    }
}

template <typename Work>
void DispatchServerPrivate::answer(const httplib::Request &request, httplib::Response &response, Work &&work) {
    const auto keep = qScopeGuard([&] { keepOrClose(request, response); });
    try {
        setFrame(response, 200, work());
    } catch (const RequestFault &fault) {
        setFrame(response, fault.status(), wire::errorFrame(fault.message()));
    } catch (const std::exception &error) {
        setFrame(response, 500, wire::errorFrame(error));
    } catch (...) {
        setFrame(response, 500, wire::errorFrame(QStringLiteral("The server failed with an unknown exception")));
    }
}

void DispatchServerPrivate::installRoutes() {
    server->Post(wire::ObjectsPath, [this](const httplib::Request &request, httplib::Response &response) {
        answer(request, response,
               [&] { return createSession(request.body, request.remote_addr, request.remote_port); });
    });
    server->Post(wire::InvokePath, [this](const httplib::Request &request, httplib::Response &response) {
        answer(request, response, [&] { return invoke(request.body, request.remote_port); });
    });
    server->Delete(std::string(wire::ObjectsPath) + "/([0-9a-f]+)", [this](const httplib::Request &request,
                                                                           httplib::Response &response) {
        answer(request, response, [&] { return release(request.matches[1].str(), request.remote_port); });
    });
    // Requests the routes above never see (unknown paths, oversized bodies) still get a CBOR answer.
    server->set_error_handler(
        httplib::Server::HandlerWithResponse([this](const httplib::Request &request, httplib::Response &response) {
            if (!response.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            QString message;
            if (response.status == 413)
                message = QStringLiteral("The request is larger than the limit of %1 bytes").arg(options.maxFrameBytes);
            else if (response.status == 404)
                message = QStringLiteral("No such resource: %1").arg(QString::fromStdString(request.path));
            else
                message = QStringLiteral("The request was refused with HTTP status %1").arg(response.status);
            setFrame(response, response.status, wire::errorFrame(message));
            keepOrClose(request, response);
            return httplib::Server::HandlerResponse::Handled;
        }));
}

QCborMap DispatchServerPrivate::createSession(const std::string &body, const std::string &address, int clientPort) {
    QCborMap frame;
    try {
        frame = wire::parseFrame(QByteArray::fromStdString(body), QStringLiteral("Invalid activation request"));
    } catch (const Error &error) {
        throw RequestFault(400, error.message());
    }
    const QString classId = frame.value(wire::ClassIdField).toString();
    if (classId.isEmpty())
        throw RequestFault(400, QStringLiteral("Invalid activation request: no class id"));
    {
        std::lock_guard lock(sessionsMutex);
        const auto pending = std::count_if(sessions.begin(), sessions.end(), [&](const auto &entry) {
            return entry.second->address == address && entry.second->object &&
                   entry.second->object->liveness() == Dispatch::Liveness::Pending;
        });
        if (pending >= options.maxPendingPerAddress)
            throw RequestFault(503, QStringLiteral("Too many sessions from %1 have not signed on yet (%2); sign on "
                                                   "with one of them or wait a few seconds")
                                        .arg(QString::fromStdString(address))
                                        .arg(options.maxPendingPerAddress));
        if (int(sessions.size()) + sessionsStarting >= options.maxSessions)
            throw RequestFault(503,
                               QStringLiteral("The server has too many open sessions (%1)").arg(options.maxSessions));
        ++sessionsStarting; // holds a place while the object is made, so parallel activations count
    }
    const auto releasePlace = qScopeGuard([this] {
        std::lock_guard lock(sessionsMutex);
        --sessionsStarting;
    });

    auto session = std::make_shared<Session>();
    session->address = address;
    session->number = ++lastSessionNumber;
    logRequest(session->number, {QStringLiteral("activate")}, clientPort);
    try {
        session->object = session->worker.run([&] { return factory(classId, QString::fromStdString(address)); });
    } catch (const std::exception &error) {
        throw Error(QStringLiteral("Cannot create an object of class %1: ").arg(classId) + messageOf(error));
    }
    if (!session->object)
        throw RequestFault(404, QStringLiteral("Class not registered on the server: %1").arg(classId));

    const QString token = newToken();
    {
        std::lock_guard lock(sessionsMutex);
        sessions.emplace(token, session);
    }
    QCborMap answerFrame;
    answerFrame.insert(wire::TokenField, token);
    return answerFrame;
}

std::shared_ptr<Session> DispatchServerPrivate::findSession(const QString &token) {
    std::lock_guard lock(sessionsMutex);
    const auto found = sessions.find(token);
    if (found == sessions.end()) {
        const auto gone = released.find(token);
        throw RequestFault(404, gone != released.end()
                                    ? gone->second.reason
                                    : QStringLiteral("No open session for this token; the object was released"));
    }
    ++found->second->running;
    return found->second;
}

void DispatchServerPrivate::rememberReleased(const QString &token, QString reason) {
    if (released.size() >= KeptReleasedTokens) {
        const auto oldest = std::min_element(released.begin(), released.end(),
                                             [](const auto &a, const auto &b) { return a.second.at < b.second.at; });
        released.erase(oldest);
    }
    released[token] = {std::move(reason), Clock::now()};
}

void DispatchServerPrivate::runReaper() {
    std::unique_lock lock(sessionsMutex);
    while (!stopping) {
        wakeReaper.wait_for(lock, std::chrono::seconds(1), [this] { return stopping; });
        if (stopping)
            break;
        lock.unlock();
        try {
            reap(Clock::now());
        } catch (...) {
            // An object that fails while it is destroyed is gone all the same; the reaper goes on.
        }
        lock.lock();
    }
}

namespace {

// One call's answer: its result and the arguments it changed.
QCborMap callAnswer(const QString &method, const QVariant &result, const QVariantList &arguments) {
    QCborMap answer;
    try {
        answer.insert(wire::ResultField, variant::toCbor(result));
    } catch (const ConversionError &error) {
        throw ConversionError(QStringLiteral("Result of %1: ").arg(method) + error.message());
    }
    answer.insert(wire::ArgumentsField, wire::argumentsToCbor(arguments));
    return answer;
}

struct IncomingCall {
    QString method;
    QVariantList arguments;
};

IncomingCall incomingCall(const QCborMap &frame) {
    IncomingCall call{frame.value(wire::MethodField).toString(), {}};
    call.arguments = wire::argumentsFromCbor(frame.value(wire::ArgumentsField));
    if (call.method.isEmpty())
        throw RequestFault(400, QStringLiteral("Invalid call: no method name"));
    return call;
}

} // namespace

QCborMap DispatchServerPrivate::invoke(const std::string &body, int clientPort) {
    QCborMap frame;
    std::vector<IncomingCall> calls;
    bool isGroup = false;
    try {
        frame = wire::parseFrame(QByteArray::fromStdString(body), QStringLiteral("Invalid call"));
        const QCborValue grouped = frame.value(wire::CallsField);
        isGroup = grouped.isArray();
        if (isGroup) {
            for (const QCborValue &call : grouped.toArray())
                calls.push_back(incomingCall(call.toMap()));
            if (calls.empty())
                throw RequestFault(400, QStringLiteral("Invalid call: an empty group"));
        } else {
            calls.push_back(incomingCall(frame));
        }
    } catch (const RequestFault &) {
        throw;
    } catch (const Error &error) {
        throw RequestFault(400, error.message());
    }
    const qint64 requestId = frame.value(wire::RequestIdField).toInteger(0);
    const std::shared_ptr<Session> session = findSession(frame.value(wire::TokenField).toString());
    QStringList names;
    for (const IncomingCall &call : calls)
        names.append(call.method);
    // A group is one request, so one line: its calls joined by "+".
    logRequest(session->number, names, clientPort);
    const auto finished = qScopeGuard([&] {
        std::lock_guard lock(sessionsMutex);
        --session->running;
    });

    return session->worker.run([&] {
        if (!session->object)
            throw Error(QStringLiteral("Cannot call %1: the object was released").arg(names.join(QLatin1Char('+'))));
        if (requestId > 0 && requestId == session->lastRequestId)
            return session->lastAnswer;
        QCborMap answerFrame;
        if (!isGroup) {
            answerFrame = callAnswer(calls[0].method, session->object->invoke(calls[0].method, calls[0].arguments),
                                     calls[0].arguments);
        } else {
            QCborArray answers;
            QString failed;
            for (IncomingCall &call : calls) {
                if (!failed.isEmpty()) {
                    answers.append(wire::errorFrame(
                        QStringLiteral("%1 did not run: %2 failed before it").arg(call.method, failed)));
                    continue;
                }
                try {
                    answers.append(
                        callAnswer(call.method, session->object->invoke(call.method, call.arguments), call.arguments));
                } catch (const std::exception &error) {
                    answers.append(wire::errorFrame(error));
                    failed = call.method;
                }
            }
            answerFrame.insert(wire::AnswersField, answers);
        }
        if (requestId > 0) {
            session->lastRequestId = requestId;
            session->lastAnswer = answerFrame;
        }
        return answerFrame;
    });
}

QCborMap DispatchServerPrivate::release(const std::string &token, int clientPort) {
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(sessionsMutex);
        const auto found = sessions.find(QString::fromStdString(token));
        if (found == sessions.end())
            throw RequestFault(404, QStringLiteral("No open session for this token; the object was released"));
        session = std::move(found->second);
        sessions.erase(found);
    }
    logRequest(session->number, {QStringLiteral("release")}, clientPort);
    // Calls still running keep the session alive; the last one out destroys it on its thread.
    session.reset();
    return {};
}

DispatchServer::DispatchServer(Factory factory, Options options)
    : d(std::make_unique<DispatchServerPrivate>(std::move(factory), std::move(options))) {}

DispatchServer::~DispatchServer() {
    stop();
}

void DispatchServer::start() {
    if (d->server)
        throw Error(QStringLiteral("The automation server is already running on port %1").arg(d->port));
    const bool tls = !d->options.certificateFile.isEmpty() || !d->options.privateKeyFile.isEmpty();
    auto connectionsEnd = std::make_unique<ConnectionsEnd>();
    if (tls) {
        auto secure = std::make_unique<KeptConnectionServer<httplib::SSLServer>>(
            *connectionsEnd, d->options.certificateFile.toLocal8Bit().constData(),
            d->options.privateKeyFile.toLocal8Bit().constData());
        if (!secure->is_valid())
            throw Error(QStringLiteral("Cannot start the automation server: the certificate %1 or the key %2 cannot "
                                       "be loaded")
                            .arg(d->options.certificateFile, d->options.privateKeyFile));
        d->server = std::move(secure);
    } else {
        d->server = std::make_unique<KeptConnectionServer<httplib::Server>>(*connectionsEnd);
    }
    d->connectionsEnd = std::move(connectionsEnd);
    const size_t threads = size_t(std::max(d->options.maxSessions, 0)) + SpareServingThreads;
    d->server->new_task_queue = [threads] { return new ServingThreads(threads); };
    d->maxKeptConnections = std::max(1, int(threads) - ThreadsForNewConnections);
    d->server->set_payload_max_length(size_t(d->options.maxFrameBytes));
    d->server->set_keep_alive_timeout(time_t(d->options.idleConnectionTime.count()));
    d->server->set_keep_alive_max_count(KeepAliveCalls);
    // Answers go out at once: with Nagle's algorithm a small answer on a kept-alive connection waits
    // for the client's delayed acknowledgement, tens of milliseconds per call.
    d->server->set_tcp_nodelay(true);
    // Address reuse lets a restarted daemon bind at once; port sharing (the library's default) would
    // let a second process listen on the same port and take over its calls.
    d->server->set_socket_options([](int socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    d->installRoutes();

    const std::string address = d->options.address.toStdString();
    if (d->options.port == 0) {
        d->port = d->server->bind_to_any_port(address);
    } else {
        d->port = d->server->bind_to_port(address, d->options.port) ? d->options.port : -1;
    }
    if (d->port <= 0) {
        d->server.reset();
        throw Error(QStringLiteral("Cannot start the automation server: cannot listen on %1 port %2")
                        .arg(d->options.address)
                        .arg(d->options.port));
    }
    d->listenerDone = false;
    {
        std::lock_guard lock(d->sessionsMutex);
        d->stopping = false;
    }
    d->reaper = std::thread([this] { d->runReaper(); });
    d->listener = std::thread([this] {
        d->server->listen_after_bind();
        d->listenerDone = true;
    });
    // stop() only reaches a server whose accept loop has begun, so start() returns once it has.
    while (!d->server->is_running() && !d->listenerDone)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int DispatchServer::port() const {
    return d->port;
}

void DispatchServer::stop() {
    if (!d->server)
        return;
    // Idle kept connections close at once, those answering a request once the answer is out;
    // the listener returns when every serving thread is done.
    d->connectionsEnd->raise();
    d->server->stop();
    if (d->listener.joinable())
        d->listener.join();
    {
        std::lock_guard lock(d->sessionsMutex);
        d->stopping = true;
    }
    d->wakeReaper.notify_all();
    if (d->reaper.joinable())
        d->reaper.join();
    d->server.reset();
    d->connectionsEnd.reset();
    std::map<QString, std::shared_ptr<Session>> closing;
    {
        std::lock_guard lock(d->sessionsMutex);
        closing.swap(d->sessions);
    }
    closing.clear(); // each session destroys its object through its worker
}

int DispatchServer::reap(Clock::time_point now) {
    return d->reap(now);
}

int DispatchServerPrivate::reap(Clock::time_point now) {
    std::vector<std::shared_ptr<Session>> due;
    {
        std::lock_guard lock(sessionsMutex);
        for (auto entry = sessions.begin(); entry != sessions.end();) {
            const Session &session = *entry->second;
            QString reason;
            if (session.running == 0 && session.object) {
                const Dispatch::Liveness liveness = session.object->liveness();
                if (liveness == Dispatch::Liveness::Expired)
                    reason = QStringLiteral("The session expired on the server; sign on again");
                else if (liveness == Dispatch::Liveness::Pending && now - session.created > options.signOnTime)
                    reason = QStringLiteral("The session was released: it did not sign on within %1 s")
                                 .arg(std::chrono::duration_cast<std::chrono::seconds>(options.signOnTime).count());
            }
            if (reason.isEmpty()) {
                ++entry;
                continue;
            }
            rememberReleased(entry->first, reason);
            due.push_back(std::move(entry->second));
            entry = sessions.erase(entry);
        }
    }
    // Outside the lock: destroying an object may take a while.
    const int count = int(due.size());
    due.clear();
    return count;
}

int DispatchServer::sessionCount() const {
    std::lock_guard lock(d->sessionsMutex);
    return int(d->sessions.size());
}

} // namespace quenza::automation
