#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/automation/WireFormat.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace quenza::automation {

class DispatchServerPrivate;

// Serves automation objects over HTTP(S) to RemoteProxy clients. Each activation opens a session
// with one object made by the factory; the calls of a session (the object's creation, each
// invoke, its destruction) run one at a time, in order, on the serving thread of the request
// without a hand-off to another thread. An object with Qt objects bound to a thread (database
// connections) names them with SessionWorker::keepWithCalls, and they follow its calls. Many
// sessions are served at once. Argument values are never logged: passwords travel in them.
//
// Faults of a request (a frame over the size limit, truncated or malformed CBOR, an unknown
// token or method, an exception inside invoke) are answered with an error text and the server
// keeps serving.
//
// A reaper releases sessions the object no longer needs: one whose object reports it Expired
// (after a while without calls, say) and one still Pending (not signed on) after the sign-on
// time. Each address may hold only a few Pending sessions at once, so callers that never sign on
// cannot take the places of those that do. A later call on a released session is told why. A call
// sent again with the request id of the session's last call gets that call's answer again.
class DispatchServer final {
public:
    // Makes the object of a class for a new session of a caller at `peerAddress`; may throw (the
    // text goes back to the client).
    using Factory = std::function<std::unique_ptr<Dispatch>(const QString &classId, const QString &peerAddress)>;

    struct Options {
        QString address = QStringLiteral("127.0.0.1");
        int port = 0;                       // 0: any free port, see port()
        qsizetype maxFrameBytes = 64 << 20; // largest request body accepted
        int maxSessions = 256;              // sessions open at once
        QString certificateFile;            // PEM; with privateKeyFile, the server speaks HTTPS
        QString privateKeyFile;
        // One line per request on standard error: the session's serial number, the call
        // ("activate", the method's name, "release") and the client's port (a new port is a new
        // connection), never a token or an argument. It lets an administrator or a test count
        // the round trips each workstation makes.
        bool logRequests = false;
        std::chrono::milliseconds signOnTime{std::chrono::seconds(10)}; // Pending sessions live this long
        int maxPendingPerAddress = 8;                                   // Pending sessions one address may hold at once
        // Idle connections are kept open this long for the next call; beyond these many kept
        // connections from one address (or in all), the connection that just answered is closed.
        std::chrono::seconds idleConnectionTime{wire::ServerIdleConnectionSeconds};
        int maxKeptConnectionsPerAddress = 32;
    };

    DispatchServer(Factory factory, Options options);
    ~DispatchServer(); // stops

    // Binds and starts serving on background threads. Raises quenza::Error when the address
    // cannot be bound or the certificate cannot be loaded.
    void start();
    // The port bound by start().
    int port() const;
    // Stops accepting, waits for the serving threads and releases every open session. Idempotent.
    void stop();

    int sessionCount() const;
    // Releases the sessions due at `now` (the reaper calls it with the current time); returns how many.
    int reap(std::chrono::steady_clock::time_point now);

    DispatchServer(const DispatchServer &) = delete;
    DispatchServer &operator=(const DispatchServer &) = delete;

private:
    std::unique_ptr<DispatchServerPrivate> d;
};

} // namespace quenza::automation
