#pragma once

#include "platform/Errors.h"
#include "platform/automation/Dispatch.h"

#include <QString>

#include <memory>

namespace quenza::automation {

class RemoteProxyPrivate;

// Where and how a RemoteProxy reaches a DispatchServer.
struct RemoteEndpoint {
    QString host; // name or address of the computer
    int port = 0;
    bool tls = false; // HTTPS, verifying the server's certificate
};

// Client settings of the network route. fromEnvironment() reads QUENZA_CONNECT_TIMEOUT and
// QUENZA_CALL_TIMEOUT (seconds) and QUENZA_CA_FILE (an extra PEM file of trusted authorities).
struct RemoteOptions {
    int connectTimeoutMs = 10'000;
    int callTimeoutMs = 300'000;
    QString caFile;
    qsizetype maxAnswerBytes = 256 << 20;
    // Connections opened beside the first while the object is activated, so that a group of calls
    // sent together later (invokeTogether) finds them ready instead of setting them up then.
    int spareConnections = 0;

    static RemoteOptions fromEnvironment();
};

// The server could not be reached or did not answer in time: the call may or may not have run.
class TransportError final : public Error {
public:
    using Error::Error;
};

// The server answered that it holds no session for this proxy (it restarted, or released the
// session as idle): the call did not run, and the object is gone.
class SessionLostError final : public Error {
public:
    using Error::Error;
};

// The Dispatch of an object that lives in a DispatchServer: constructing it activates the object
// (one server-side session), invoke() carries each call as CBOR over HTTP(S) with every argument's
// kind intact and writes back the arguments the server changed, and destruction releases the
// session. A server-side error comes back as quenza::Error with the server's text; a transport
// failure as TransportError with the transport's text last; a call on a session the server no
// longer holds as SessionLostError. Calls block; one proxy is used from one
// thread at a time (the connection's user-interface thread).
class RemoteProxy final : public Dispatch {
public:
    RemoteProxy(const QString &classId, const RemoteEndpoint &endpoint,
                const RemoteOptions &options = RemoteOptions::fromEnvironment());
    ~RemoteProxy() override;

    QVariant invoke(const QString &method, QVariantList &arguments) override;
    // Sends the calls at once, each on a connection of its own (idle ones first).
    void invokeTogether(std::vector<Call> &calls) override;
    // Sends the calls in one request; the server runs them in order.
    void invokeInOrder(std::vector<Call> &calls) override;

private:
    std::unique_ptr<RemoteProxyPrivate> d;
};

} // namespace quenza::automation
