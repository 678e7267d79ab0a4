#include "platform/http/KeptConnectionServer.h"

#include "platform/Errors.h"

#include <QString>

#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quenza::http {

ConnectionsEnd::ConnectionsEnd()
    : m_descriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_descriptor < 0)
        throw Error(QStringLiteral("Cannot make the event that ends the server's connections: ") +
                    QString::fromLocal8Bit(std::strerror(errno)));
}

ConnectionsEnd::~ConnectionsEnd() {
    close(m_descriptor);
}

void ConnectionsEnd::raise() {
    m_raised = true;
    const std::uint64_t one = 1;
    // Only an overflowing counter could refuse the write, and then the event is raised already.
    [[maybe_unused]] const ssize_t written = write(m_descriptor, &one, sizeof one);
}

namespace {

using std::chrono::milliseconds;

enum class Wait { Ready, Ended, TimedOut, Failed };

// Waits until `socket` is ready for `events` (or hung up) or the connections end, `timeout` at most.
Wait waitFor(int socket, short events, const ConnectionsEnd &end, milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        pollfd watched[2] = {{socket, events, 0}, {end.descriptor(), POLLIN, 0}};
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
        const int ready = poll(watched, 2, int(std::clamp<decltype(left)>(left, 0, INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Wait::Failed;
        if (watched[1].revents != 0)
            return Wait::Ended;
        if (watched[0].revents != 0)
            return Wait::Ready; // a hang-up or an error too: the read that follows says which
        return Wait::TimedOut;
    }
}

milliseconds timeoutOf(time_t seconds, time_t microseconds) {
    return std::chrono::duration_cast<milliseconds>(std::chrono::seconds(seconds) +
                                                    std::chrono::microseconds(microseconds));
}

// Blocking reads and writes give up after `timeout`, as the library's own connections do.
void setTimeout(int socket, int option, milliseconds timeout) {
    timeval limit{};
    limit.tv_sec = time_t(timeout.count() / 1000);
    limit.tv_usec = suseconds_t(timeout.count() % 1000 * 1000);
    setsockopt(socket, SOL_SOCKET, option, &limit, sizeof limit);
}

// An address as the library names it: numeric host text and port.
std::pair<std::string, int> addressOf(const sockaddr_storage &address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return {text, ntohs(v4.sin_port)};
    }
    if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        return {text, ntohs(v6.sin6_port)};
    }
    return {std::string(), -1};
}

// One accepted connection, plain or inside TLS, as the library reads and writes requests. The
// library reads a request's head a byte at a time, so bytes are received in blocks and handed out
// from here; it writes an answer's head and body apart, so small writes are held and go out
// together (one TLS record, one segment) before the next read and once the answer is complete.
// Reads wait for bytes at most the read time-out, those of a request's head all together no
// longer, and none past the end of the connections. A request cut short by either is dropped
// unanswered, and the connection with it.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int socket, SSL *tls, const ConnectionsEnd &end, milliseconds readTimeout,
                     milliseconds writeTimeout)
        : m_socket(socket)
        , m_tls(tls)
        , m_end(end)
        , m_readTimeout(readTimeout)
        , m_writeTimeout(writeTimeout) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(socket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_remote = addressOf(address);
        length = sizeof address;
        if (getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_local = addressOf(address);
    }

    // A request has begun to arrive: its head must be complete within the read time-out.
    void beginRequest() { m_headDeadline = Clock::now() + m_readTimeout; }
    // The head is in; the body's reads are limited one by one.
    void headReceived() { m_headDeadline.reset(); }

    // Bytes of a next request that arrived with the last one.
    bool hasBufferedBytes() const { return m_next < m_filled || (m_tls && SSL_pending(m_tls) > 0); }

    bool is_readable() const override {
        return hasBufferedBytes() || (flush() && pollSocket(POLLIN, m_readTimeout));
    }
    bool is_writable() const override { return pollSocket(POLLOUT, m_writeTimeout); }

    ssize_t read(char *into, size_t size) override {
        if (!flush())
            return -1;
        if (m_next == m_filled) {
            if (size >= sizeof m_buffer)
                return receive(into, size);
            const ssize_t received = receive(m_buffer, sizeof m_buffer);
            if (received <= 0)
                return received;
            m_next = 0;
            m_filled = size_t(received);
        }
        const size_t taken = std::min(size, m_filled - m_next);
        std::memcpy(into, m_buffer + m_next, taken);
        m_next += taken;
        return ssize_t(taken);
    }

    ssize_t write(const char *from, size_t size) override {
        if (m_cut)
            return -1;
        if (m_held.size() + size <= HeldBytes) {
            m_held.append(from, size);
            return ssize_t(size);
        }
        if (!flush())
            return -1;
        return sendSome(from, size);
    }

    // Sends the writes held back; false when the connection failed.
    bool flush() const {
        if (m_cut) {
            m_held.clear();
            return false;
        }
        for (size_t done = 0; done < m_held.size();) {
            const ssize_t sent = sendSome(m_held.data() + done, m_held.size() - done);
            if (sent <= 0) {
                m_held.clear();
                return false;
            }
            done += size_t(sent);
        }
        m_held.clear();
        return true;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override {
        ip = m_remote.first;
        port = m_remote.second;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override {
        ip = m_local.first;
        port = m_local.second;
    }
    socket_t socket() const override { return m_socket; }

private:
    bool pollSocket(short events, milliseconds timeout) const {
        pollfd watched{m_socket, events, 0};
        for (;;) {
            const int ready = poll(&watched, 1, int(timeout.count()));
            if (ready >= 0 || errno != EINTR)
                return ready > 0;
        }
    }

    ssize_t sendSome(const char *from, size_t size) const {
        if (m_tls) {
            const int sent = SSL_write(m_tls, from, int(std::min<size_t>(size, INT_MAX)));
            return sent > 0 ? sent : -1;
        }
        for (;;) {
            const ssize_t sent = send(m_socket, from, size, MSG_NOSIGNAL);
            if (sent >= 0 || errno != EINTR)
                return sent;
        }
    }

    // At most `size` bytes; 0 at the peer's end, -1 on an error or when a read was cut short.
    ssize_t receive(char *into, size_t size) {
        if (m_cut)
            return -1;
        const ssize_t received = m_tls ? receiveTls(into, size) : receivePlain(into, size);
        if (received < 0)
            m_cut = true; // where the next request would begin is unknown
        return received;
    }

    ssize_t receivePlain(char *into, size_t size) {
        if (!awaitSocket(POLLIN))
            return -1;
        for (;;) {
            const ssize_t received = recv(m_socket, into, size, 0);
            if (received >= 0 || errno != EINTR)
                return received;
        }
    }

    // A blocking SSL_read would wait inside for the rest of a record, however slowly it came, so
    // the socket does not block while it reads and the waits are made here.
    ssize_t receiveTls(char *into, size_t size) {
        const int flags = fcntl(m_socket, F_GETFL);
        fcntl(m_socket, F_SETFL, flags | O_NONBLOCK);
        ssize_t result = -1;
        for (;;) {
            const int received = SSL_read(m_tls, into, int(std::min<size_t>(size, INT_MAX)));
            if (received > 0) {
                result = received;
                break;
            }
            const int error = SSL_get_error(m_tls, received);
            if (error == SSL_ERROR_ZERO_RETURN)
                result = 0;
            const short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
            if (events == 0 || !awaitSocket(events))
                break;
        }
        fcntl(m_socket, F_SETFL, flags);
        return result;
    }

    // Waits for the socket to be ready for a read: the read time-out at most, within a request's
    // head no longer than its deadline, and not past the end of the connections.
    bool awaitSocket(short events) const {
        milliseconds timeout = m_readTimeout;
        if (m_headDeadline)
            timeout = std::clamp(std::chrono::ceil<milliseconds>(*m_headDeadline - Clock::now()), milliseconds(0),
                                 m_readTimeout);
        return waitFor(m_socket, events, m_end, timeout) == Wait::Ready;
    }

    using Clock = std::chrono::steady_clock;

    const int m_socket;
    SSL *const m_tls;
    const ConnectionsEnd &m_end;
    const milliseconds m_readTimeout;
    const milliseconds m_writeTimeout;
    std::pair<std::string, int> m_remote{std::string(), -1};
    std::pair<std::string, int> m_local{std::string(), -1};
    char m_buffer[16 * 1024];
    size_t m_next = 0;
    size_t m_filled = 0;
    static constexpr size_t HeldBytes = 64 * 1024;
    mutable std::string m_held; // written, not yet sent
    std::optional<Clock::time_point> m_headDeadline;
    bool m_cut = false; // a read failed or was cut short: nothing more is read or written
};

// The server's side of the TLS handshake, each wait at most `timeout` and none past the end of the
// connections; nullptr when it fails.
SSL *acceptTls(int socket, SSL_CTX *context, const ConnectionsEnd &end, milliseconds timeout) {
    SSL *tls = SSL_new(context);
    if (!tls)
        return nullptr;
    const int flags = fcntl(socket, F_GETFL);
    fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    bool accepted = false;
    if (SSL_set_fd(tls, socket) == 1) {
        for (;;) {
            const int result = SSL_accept(tls);
            if (result == 1) {
                accepted = true;
                break;
            }
            const int error = SSL_get_error(tls, result);
            const short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
            if (events == 0 || waitFor(socket, events, end, timeout) != Wait::Ready)
                break;
        }
    }
    fcntl(socket, F_SETFL, flags);
    if (!accepted) {
        SSL_free(tls);
        return nullptr;
    }
    return tls;
}

} // namespace

template <typename Base> bool KeptConnectionServer<Base>::process_and_close_socket(socket_t socket) {
    const milliseconds readTimeout = timeoutOf(this->read_timeout_sec_, this->read_timeout_usec_);
    const milliseconds writeTimeout = timeoutOf(this->write_timeout_sec_, this->write_timeout_usec_);
    setTimeout(socket, SO_RCVTIMEO, readTimeout);
    setTimeout(socket, SO_SNDTIMEO, writeTimeout);
    SSL *tls = nullptr;
    if constexpr (std::is_base_of_v<httplib::SSLServer, Base>) {
        tls = acceptTls(socket, this->ssl_context(), m_end, readTimeout);
        if (!tls) {
            shutdown(socket, SHUT_RDWR);
            close(socket);
            return false;
        }
    }
    bool served = false;
    {
        ConnectionStream stream(socket, tls, m_end, readTimeout, writeTimeout);
        const milliseconds idleTime = std::chrono::seconds(this->keep_alive_timeout_sec_);
        // The library sets a request up once its head is read, before it reads the body.
        const std::function<void(httplib::Request &)> setup = [&stream, tls](httplib::Request &request) {
            stream.headReceived();
            if (tls)
                request.ssl = tls;
        };
        for (size_t callsLeft = this->keep_alive_max_count_; callsLeft > 0; --callsLeft) {
            if (this->svr_sock_ == INVALID_SOCKET || m_end.raised())
                break;
            if (!stream.hasBufferedBytes() && waitFor(socket, POLLIN, m_end, idleTime) != Wait::Ready)
                break;
            bool closed = false;
            stream.beginRequest();
            const bool handled = this->process_request(stream, callsLeft == 1, closed, setup);
            served = stream.flush() && handled; // a refused request has its answer too
            if (!served || closed)
                break;
        }
    }
    if (tls) {
        if (served) // a connection that failed gets no farewell
            SSL_shutdown(tls);
        SSL_free(tls);
    }
    shutdown(socket, SHUT_RDWR);
    close(socket);
    return served;
}

template class KeptConnectionServer<httplib::Server>;
template class KeptConnectionServer<httplib::SSLServer>;

} // namespace quenza::http
