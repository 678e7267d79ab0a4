// The HTTP server's own connection loop, driven with raw sockets: requests that arrive together or
// in pieces, requests that trickle in, and the end of the connections while one is idle, one is
// answering and one is still arriving.

#include "platform/automation/TestCertificate.h"

#include "platform/http/KeptConnectionServer.h"

#include <QTemporaryDir>

#include <httplib.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace quenza::http {
namespace {

// A connection whose reads give up after a minute, so that a fault fails instead of hanging.
int connectTo(int port) {
    const int connection = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    EXPECT_EQ(::connect(connection, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    timeval limit{60, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return connection;
}

// Sends `text` a byte every 50 ms until it is all sent or the server answers or closes the
// connection; whether the server stopped reading first.
bool trickleUntilClosed(int connection, const std::string &text, std::atomic<int> *sent = nullptr) {
    const int noDelay = 1;
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    for (const char byte : text) {
        pollfd watched{connection, POLLIN, 0};
        if (poll(&watched, 1, 50) > 0)
            return true;
        if (send(connection, &byte, 1, MSG_NOSIGNAL) != 1)
            return true;
        if (sent)
            ++*sent;
    }
    return false;
}

// A request head that never ends: 30 s of header lines at a byte every 50 ms.
std::string endlessHead() {
    std::string head = "GET /echo?text=slow HTTP/1.1\r\n";
    while (head.size() < 600)
        head += "X: y\r\n";
    return head;
}

// Trickles `text` on a thread of its own, then ends what it sends, so that a server still reading
// is not left waiting; cut() waits for it to end.
class Trickler {
public:
    Trickler(int connection, std::string text)
        : m_thread([this, connection, text = std::move(text)] {
            m_cut = trickleUntilClosed(connection, text, &m_sent);
            shutdown(connection, SHUT_WR);
            m_done = true;
        }) {}
    ~Trickler() {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Until a few bytes have been sent, so that the server is reading them.
    void awaitStart() const {
        while (m_sent < 4 && !m_done)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Whether the server stopped reading before all was sent.
    bool cut() {
        m_thread.join();
        return m_cut;
    }

private:
    std::atomic<int> m_sent = 0;
    std::atomic<bool> m_done = false;
    bool m_cut = false;
    std::thread m_thread;
};

class KeptConnectionServerTest : public testing::Test {
protected:
    void SetUp() override {
        // Far longer than any test: a connection closed early was closed by the end of connections.
        m_server.set_keep_alive_timeout(600);
        m_server.set_read_timeout(600);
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
        m_server.Get("/hold", [this](const httplib::Request &, httplib::Response &response) {
            m_holding = true;
            m_holding.notify_all();
            pollfd ended{m_end.descriptor(), POLLIN, 0};
            poll(&ended, 1, 60'000); // until the connections end
            response.set_content("held", "text/plain");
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

    int connectToServer() const { return connectTo(m_port); }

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
    std::atomic<bool> m_holding = false; // a request to /hold is being answered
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

// A client sending its head slowly, each byte well within the read time-out, is cut when the whole
// head took longer; a body may take longer than that, each piece within the time-out.
TEST_F(KeptConnectionServerTest, ARequestHeadMustArriveWithinTheReadTimeoutItsBodyNeedNot) {
    m_server.set_read_timeout(1);
    const int head = connectToServer();
    EXPECT_TRUE(trickleUntilClosed(head, endlessHead())) << "the head was read for 30 s";
    close(head);

    const int body = connectToServer();
    const std::string text(40, 'b'); // two seconds in coming
    sendText(body, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\n");
    ASSERT_FALSE(trickleUntilClosed(body, text));
    EXPECT_EQ(readAnswer(body), text);
    close(body);
}

// Stopping neither waits for a request still arriving nor cuts the answer of one in flight.
TEST_F(KeptConnectionServerTest, TheEndCutsARequestStillArrivingAndLetsOneBeingAnsweredFinish) {
    const int busy = connectToServer();
    sendText(busy, request("/hold"));
    m_holding.wait(false);

    const int arriving = connectToServer();
    Trickler trickler(arriving, endlessHead());
    trickler.awaitStart();
    m_end.raise();
    m_server.stop();
    m_listener.join();
    EXPECT_EQ(readAnswer(busy), "held");
    EXPECT_TRUE(trickler.cut()) << "stop() waited while the head trickled in for 30 s";
    for (const int connection : {busy, arriving})
        close(connection);
}

// A TLS client whose records go out as the test sends them: what it writes is encrypted into
// memory, and the test trickles those bytes onto the connection.
class TrickledTlsClient {
public:
    explicit TrickledTlsClient(int connection)
        : m_context(SSL_CTX_new(TLS_client_method()))
        , m_tls(SSL_new(m_context))
        , m_out(BIO_new(BIO_s_mem())) {
        SSL_set_max_proto_version(m_tls, TLS1_2_VERSION); // no session tickets come after the handshake
        SSL_set_bio(m_tls, BIO_new_socket(connection, BIO_NOCLOSE), m_out);
        SSL_set_connect_state(m_tls);
        const int flags = fcntl(connection, F_GETFL);
        fcntl(connection, F_SETFL, flags | O_NONBLOCK); // the handshake's own writes go out between its reads
        for (;;) {
            const int result = SSL_do_handshake(m_tls);
            const std::string written = take();
            EXPECT_EQ(send(connection, written.data(), written.size(), MSG_NOSIGNAL), ssize_t(written.size()));
            if (result == 1)
                break;
            pollfd watched{connection, POLLIN, 0};
            if (SSL_get_error(m_tls, result) != SSL_ERROR_WANT_READ || poll(&watched, 1, 60'000) != 1) {
                ADD_FAILURE() << "no TLS handshake";
                break;
            }
        }
        fcntl(connection, F_SETFL, flags);
    }
    ~TrickledTlsClient() {
        SSL_free(m_tls);
        SSL_CTX_free(m_context);
    }

    std::string encrypted(const std::string &text) {
        SSL_write(m_tls, text.data(), int(text.size()));
        return take();
    }

    TrickledTlsClient(const TrickledTlsClient &) = delete;
    TrickledTlsClient &operator=(const TrickledTlsClient &) = delete;

private:
    std::string take() {
        std::string bytes;
        char block[4096];
        for (int taken; (taken = BIO_read(m_out, block, sizeof block)) > 0;)
            bytes.append(block, size_t(taken));
        return bytes;
    }

    SSL_CTX *m_context;
    SSL *m_tls;
    BIO *m_out; // owned by m_tls
};

// A TLS record arriving a byte at a time does not hold the server inside its TLS read past the end.
TEST(KeptConnectionServerTls, TheEndCutsARecordStillArriving) {
    QTemporaryDir folder;
    const test::TestCertificate certificate = test::makeTestCertificate(folder.path());
    ConnectionsEnd end;
    KeptConnectionServer<httplib::SSLServer> server(end, certificate.certificateFile.toLocal8Bit().constData(),
                                                    certificate.privateKeyFile.toLocal8Bit().constData());
    server.set_read_timeout(600);
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread listener([&server] { server.listen_after_bind(); });

    const int connection = connectTo(port);
    TrickledTlsClient client(connection);
    Trickler trickler(connection, client.encrypted(endlessHead()));
    trickler.awaitStart();
    end.raise();
    server.stop();
    listener.join();
    EXPECT_TRUE(trickler.cut()) << "stop() waited while the record trickled in for 30 s";
    close(connection);
}

} // namespace
} // namespace quenza::http
