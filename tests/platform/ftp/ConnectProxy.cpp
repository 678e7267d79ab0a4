/*
 * Runs a small CONNECT proxy on plain blocking sockets. One thread accepts clients and starts a
 * further thread for each, which reads the request, connects to the loopback target and copies
 * bytes until one side ends. The destructor stops the acceptor first and then waits for the
 * relays, so clients must have closed their connections by then.
 */
#include "ConnectProxy.h"

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quenza::test {

namespace {

// Takes the port in host order; port 0 lets the system pick a free one.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// send() may take part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an error
// return instead of a SIGPIPE that would end the test process.
bool sendAll(int socket, const char *data, ssize_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

// Relays until either side closes.
void relay(int first, int second) {
    pollfd sockets[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    char buffer[16384];
    while (::poll(sockets, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            // Hang-ups and errors go to recv() too, whose result of 0 or -1 ends the relay;
            // skipping them would make poll() spin.
            if (!(sockets[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t read = ::recv(sockets[i].fd, buffer, sizeof buffer, 0);
            if (read <= 0 || !sendAll(sockets[1 - i].fd, buffer, read))
                return;
        }
    }
}

} // namespace

ConnectProxy::ConnectProxy() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("The test proxy cannot listen on loopback");
    // getsockname() has replaced port 0 with the real one.
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR); // wakes accept()
    // Only the acceptor appends to m_relays, so it must have ended before the list is walked.
    m_acceptor.join();
    ::close(m_listener);
    for (std::thread &relayThread : m_relays)
        relayThread.join();
}

void ConnectProxy::acceptLoop() {
    while (!m_stopping) {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        m_relays.emplace_back([this, client] { serve(client); });
    }
}

void ConnectProxy::serve(int client) {
    QByteArray request;
    char byte = 0;
    // Reading byte by byte leaves whatever follows the blank line in the socket for relay().
    while (!request.endsWith("\r\n\r\n") && ::recv(client, &byte, 1, 0) == 1)
        request.append(byte);
    // "CONNECT 127.0.0.1:21 HTTP/1.1"; only loopback targets are served.
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QList<QByteArray> target = words.size() == 3 ? words[1].split(':') : QList<QByteArray>();
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(target.size() == 2 ? target[1].toInt() : 0);
    if (words.value(0) == "CONNECT" && target.value(0) == "127.0.0.1" && server >= 0 &&
        ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        // Counted before the reply, so a client that sees its tunnel open also finds it counted.
        ++m_tunnels;
        const QByteArray established("HTTP/1.1 200 Connection established\r\n\r\n");
        if (sendAll(client, established.constData(), established.size()))
            relay(client, server);
    } else {
        const QByteArray refused("HTTP/1.1 502 Bad Gateway\r\n\r\n");
        sendAll(client, refused.constData(), refused.size());
    }
    if (server >= 0)
        ::close(server);
    ::close(client);
}

} // namespace quenza::test
