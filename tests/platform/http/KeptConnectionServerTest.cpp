// The HTTP server's own connection loop, driven with raw sockets: requests that arrive together or
// in pieces, and the end of the connections while one is idle and one is answering.

#include "platform/http/KeptConnectionServer.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace quenza::http {
namespace {

class KeptConnectionServerTest : public testing::Test {
protected:
    void SetUp() override {
        // Far longer than any test: a connection closed early was closed by the end of connections.
        m_server.set_keep_alive_timeout(600);
        m_server.Get("/echo", [](const httplib::Request &request, httplib::Response &response) {
            response.set_content(request.get_param_value("text"), "text/plain");
        });
        m_server.Post("/echo", [](const httplib::Request &request, httplib::Response &response) {
            response.set_content(request.body, "text/plain");
        });
        m_server.Get("/end", [this](const httplib::Request &, httplib::Response &response) {
            m_end.raise(); // while this request is being answered
            response.set_content("ending", "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_port, 0);
        m_listener = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    void TearDown() override {
        m_end.raise();
        m_server.stop();
        if (m_listener.joinable())
            m_listener.join();
    }

    // A connection whose reads give up after a minute, so that a fault fails instead of hanging.
    int connectToServer() const {
        const int connection = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(m_port));
        EXPECT_EQ(::connect(connection, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        timeval limit{60, 0};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        return connection;
    }

    static void sendText(int connection, const std::string &text) {
        ASSERT_EQ(send(connection, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }

    static std::string request(const std::string &path) { return "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n"; }

    // The body of the next answer; "(closed)" when the server closes first, "(no answer)" when
    // nothing came for a minute.
    static std::string readAnswer(int connection) {
        std::string text;
        char byte = 0;
        while (text.find("\r\n\r\n") == std::string::npos) {
            const ssize_t received = recv(connection, &byte, 1, 0);
            if (received == 0)
                return "(closed)";
            if (received < 0)
                return "(no answer)";
            text += byte;
        }
        const auto at = text.find("Content-Length: ");
        const size_t length = at == std::string::npos ? 0 : std::stoul(text.substr(at + 16));
        std::string body(length, '\0');
        for (size_t done = 0; done < length;) {
            const ssize_t received = recv(connection, body.data() + done, length - done, 0);
            if (received <= 0)
                return "(cut)";
            done += size_t(received);
        }
        return body;
    }

    ConnectionsEnd m_end;
    KeptConnectionServer<httplib::Server> m_server{m_end};
    int m_port = 0;
    std::thread m_listener;
};

TEST_F(KeptConnectionServerTest, RequestsSentTogetherOrInPiecesAreAllAnsweredOnTheSameConnection) {
    const int connection = connectToServer();
    sendText(connection, request("/echo?text=first") + request("/echo?text=second"));
    EXPECT_EQ(readAnswer(connection), "first");
    EXPECT_EQ(readAnswer(connection), "second");

    const int noDelay = 1; // each byte a segment of its own
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    for (const char byte : request("/echo?text=in-pieces"))
        sendText(connection, std::string(1, byte));
    EXPECT_EQ(readAnswer(connection), "in-pieces");
    sendText(connection, request("/echo?text=still-kept"));
    EXPECT_EQ(readAnswer(connection), "still-kept");
    close(connection);
}

// The interim answer is written before the body is read, so it must leave before that read waits.
TEST_F(KeptConnectionServerTest, ABodyAwaitingItsGoAheadGetsItBeforeItIsSent) {
    const int connection = connectToServer();
    sendText(connection, "POST /echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    std::string interim;
    char byte = 0;
    while (interim.find("\r\n\r\n") == std::string::npos && recv(connection, &byte, 1, 0) == 1)
        interim += byte;
    EXPECT_EQ(interim.rfind("HTTP/1.1 100", 0), 0u) << interim;
    sendText(connection, "body");
    EXPECT_EQ(readAnswer(connection), "body");
    close(connection);
}

TEST_F(KeptConnectionServerTest, TheEndClosesIdleConnectionsAtOnceAndBusyOnesAfterTheirAnswer) {
    const int idle = connectToServer();
    sendText(idle, request("/echo?text=x"));
    ASSERT_EQ(readAnswer(idle), "x");

    const int busy = connectToServer();
    sendText(busy, request("/end"));
    EXPECT_EQ(readAnswer(busy), "ending");
    EXPECT_EQ(readAnswer(busy), "(closed)");
    EXPECT_EQ(readAnswer(idle), "(closed)") << "the idle connection waited for its keep-alive time";

    const int late = connectToServer(); // still accepted until stop(), but never served
    sendText(late, request("/echo?text=late"));
    EXPECT_EQ(readAnswer(late), "(closed)");
    for (const int connection : {idle, busy, late})
        close(connection);

    m_server.stop();
    m_listener.join();
}

} // namespace
} // namespace quenza::http
