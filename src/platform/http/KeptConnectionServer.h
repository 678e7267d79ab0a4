#pragma once

#include <httplib.h>

#include <atomic>
#include <utility>

namespace quenza::http {

// Tells the connections of a server to stop waiting for requests. Raised once, it stays raised.
class ConnectionsEnd final {
public:
    ConnectionsEnd(); // raises quenza::Error when the system gives no event descriptor
    ~ConnectionsEnd();

    void raise();
    bool raised() const { return m_raised; }
    int descriptor() const { return m_descriptor; } // readable once raised

    ConnectionsEnd(const ConnectionsEnd &) = delete;
    ConnectionsEnd &operator=(const ConnectionsEnd &) = delete;

private:
    int m_descriptor;
    std::atomic<bool> m_raised = false;
};

// The HTTP server of the library (`Base` httplib::Server, or httplib::SSLServer for HTTPS) with
// a connection loop of its own: a connection kept open between requests sleeps until its next
// request, its keep-alive time or the end of the connections, where the library's loop wakes every
// idle connection about every ten milliseconds to look at it. Once `end` is raised, idle
// connections close at once and busy ones after their answer; then stop() ends the server.
// Requests are parsed, routed and answered by the library as before.
template <typename Base> class KeptConnectionServer final : public Base {
public:
    template <typename... Args>
    explicit KeptConnectionServer(const ConnectionsEnd &end, Args &&...arguments)
        : Base(std::forward<Args>(arguments)...)
        , m_end(end) {}

private:
    bool process_and_close_socket(socket_t socket) override;

    const ConnectionsEnd &m_end;
};

extern template class KeptConnectionServer<httplib::Server>;
extern template class KeptConnectionServer<httplib::SSLServer>;

} // namespace quenza::http
