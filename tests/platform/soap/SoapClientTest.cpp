/*
 * Runs SoapClient against a real HTTP or HTTPS server inside the test process. A test gives
 * LoopbackServer a handler, which answers on the server's own threads while the client blocks the
 * test's thread. The handlers mostly build their answers with the same envelope functions the
 * client relies on, so the tests can concentrate on the transport: headers, connections, cookies,
 * status codes, streaming and certificates. The server notes the headers under a lock and stops
 * when it goes out of scope.
 */
#include "TestContracts.h"

#include "platform/Errors.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/SoapClient.h"
#include "platform/soap/SoapFault.h"
#include "platform/soap/StreamedBase64.h"

#include "support/ftp/SelfSignedCertificate.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <httplib.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace quenza;
using namespace quenza::soap;
using namespace soaptest;
using namespace Qt::StringLiterals;

namespace {

// An HTTP server on a free loopback port that answers every POST with the handler's reply and
// remembers the last request's headers. Given a certificate, it speaks HTTPS.
class LoopbackServer {
public:
    explicit LoopbackServer(httplib::Server::Handler handler, const test::SelfSignedCertificate *tls = nullptr) {
        if (tls) {
            // SSLServer derives from Server, so the rest of the class works the same with or
            // without TLS.
            m_server = std::make_unique<httplib::SSLServer>(tls->certificateFile.toLocal8Bit().constData(),
                                                            tls->privateKeyFile.toLocal8Bit().constData());
            m_scheme = u"https"_s;
        } else {
            m_server = std::make_unique<httplib::Server>();
        }
        m_server->Post(".*", [this, handler](const httplib::Request &request, httplib::Response &response) {
            {
                // The lock covers only the two copies and is released before the handler runs, so
                // a slow handler does not hold up the accessors.
                std::lock_guard lock(m_mutex);
                m_lastSoapAction = request.get_header_value("SOAPAction");
                m_lastContentType = request.get_header_value("Content-Type");
            }
            handler(request, response);
        });
        // Binding comes before the thread starts, so m_port is known from here on and does not
        // change again; url() can read it without a lock.
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // Waits until the accept loop runs. If the destructor called stop() before that, the loop
        // might start afterwards and join() would wait without end.
        while (!m_server->is_running())
            std::this_thread::yield();
    }
    ~LoopbackServer() {
        // stop() makes listen_after_bind() return, which lets the join finish. Destroying a thread
        // that is still joinable would end the process.
        m_server->stop();
        m_thread.join();
    }

    QString url() const { return u"%1://127.0.0.1:%2/Test.svc"_s.arg(m_scheme).arg(m_port); }
    std::string lastSoapAction() {
        std::lock_guard lock(m_mutex);
        return m_lastSoapAction;
    }
    std::string lastContentType() {
        std::lock_guard lock(m_mutex);
        return m_lastContentType;
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    QString m_scheme = u"http"_s;
    std::thread m_thread;
    int m_port = 0;
    // Guards the two strings below: the server's threads write them and the test's thread reads
    // them.
    std::mutex m_mutex;
    std::string m_lastSoapAction;
    std::string m_lastContentType;
};

std::string textOf(const QByteArray &bytes) {
    return bytes.toStdString();
}

class SoapClientCall : public ::testing::Test {
protected:
    // The handlers write envelopes on the server's threads, so the contracts must be registered
    // before a test starts its server.
    void SetUp() override { registerTestContracts(); }
};

} // namespace

TEST_F(SoapClientCall, PostsTheRequestWithItsActionAndReadsTheAnswer) {
    LoopbackServer server([](const httplib::Request &request, httplib::Response &response) {
        Everything asked;
        readEnvelope(QByteArray::fromStdString(request.body), asked);
        Everything answer;
        answer.Int.set(asked.Int.get() + 1);
        response.set_content(textOf(writeEnvelope(answer)), "text/xml; charset=utf-8");
    });
    Everything request;
    request.Int.set(41);
    Everything response;
    SoapClient(server.url(), u"ITest"_s).call(request, response);
    EXPECT_EQ(response.Int.get(), 42);
    // The action comes from the pattern registered for ITest, with the request's element name put
    // in for %operationName%. The quotes are part of the header value in SOAP 1.1.
    EXPECT_EQ(server.lastSoapAction(), "\"urn:test:service/ITest/Everything\"");
    EXPECT_EQ(server.lastContentType(), "text/xml; charset=utf-8");
}

TEST_F(SoapClientCall, EachClientKeepsOneConnectionAndItsOwnCookiesAcrossCalls) {
    struct Seen {
        int remotePort;
        std::string cookie;
    };
    std::mutex mutex;
    std::vector<Seen> seen;
    int handedOut = 0;
    LoopbackServer server([&](const httplib::Request &request, httplib::Response &response) {
        // The two clients hold separate connections, which the server may handle on different
        // threads, so seen and handedOut need a lock.
        std::lock_guard lock(mutex);
        seen.push_back({request.remote_port, request.get_header_value("Cookie")});
        // Only a request without a cookie gets a new session. The first client receives session=1
        // and the second session=2; calls three and four must send these back, and would show
        // swapped values if the clients shared a cookie store.
        if (!request.has_header("Cookie"))
            response.set_header("Set-Cookie", "session=" + std::to_string(++handedOut) + "; Path=/; HttpOnly");
        response.set_content(textOf(writeEnvelope(Everything())), "text/xml; charset=utf-8");
    });
    Everything request;
    Everything response;
    SoapClient first(server.url(), u"ITest"_s);
    SoapClient second(server.url(), u"ITest"_s);
    first.call(request, response);
    second.call(request, response);
    first.call(request, response);
    second.call(request, response);

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].cookie, "");
    EXPECT_EQ(seen[1].cookie, "");
    EXPECT_EQ(seen[2].cookie, "session=1");
    EXPECT_EQ(seen[3].cookie, "session=2");
    // remotePort is the client's end of the connection, so the same number in both calls means
    // that the same connection was used again.
    EXPECT_EQ(seen[2].remotePort, seen[0].remotePort) << "the first client's connection was kept";
    EXPECT_EQ(seen[3].remotePort, seen[1].remotePort) << "the second client's connection was kept";
    EXPECT_NE(seen[0].remotePort, seen[1].remotePort);
}

TEST_F(SoapClientCall, FaultAnswerRaisesTheFaultString) {
    LoopbackServer server([](const httplib::Request &, httplib::Response &response) {
        // SOAP 1.1 sends faults with status 500, so the client has to look for a fault in the body
        // before it reports the status as an HTTP error.
        response.status = 500;
        response.set_content(textOf(writeFaultEnvelope(u"s:Server"_s, u"El servidor FTP no responde"_s)), "text/xml");
    });
    Everything request;
    Everything response;
    try {
        SoapClient(server.url(), u"ITest"_s).call(request, response);
        FAIL() << "no fault raised";
    } catch (const SoapFault &fault) {
        EXPECT_EQ(fault.message(), u"El servidor FTP no responde"_s);
    }
}

TEST_F(SoapClientCall, HttpErrorsAndBadRepliesCarryOperationAddressAndCause) {
    const struct {
        const char *name;
        int status;
        std::string body;
        QString expected;
    } cases[] = {
        {"not found", 404, "no such page", u"404 Not Found"_s},
        {"server error without fault", 500, "<html/>", u"500 Internal Server Error"_s},
        {"answer that is no envelope", 200, "<html/>", u"no SOAP 1.1 envelope"_s},
    };
    for (const auto &c : cases) {
        // Each case has its own server, destroyed at the end of the iteration, so the handler's
        // reference to c stays valid as long as it can be called. With status 200 the error must
        // come from reading the body, not from the status.
        LoopbackServer server([&](const httplib::Request &, httplib::Response &response) {
            response.status = c.status;
            response.set_content(c.body, "text/html");
        });
        Everything request;
        Everything response;
        try {
            SoapClient(server.url(), u"ITest"_s).call(request, response);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const SoapFault &) {
            ADD_FAILURE() << c.name << ": read as a fault";
        } catch (const Error &error) {
            EXPECT_TRUE(error.message().startsWith(u"Everything at "_s + server.url()))
                << c.name << ": " << error.what();
            EXPECT_TRUE(error.message().contains(c.expected)) << c.name << ": " << error.what();
        }
    }
}

TEST_F(SoapClientCall, StoppedServiceGivesTheTransportsText) {
    int port = 0;
    {
        // The server lives only in this block. Its port was free a moment ago and has no listener
        // after the block, so the connection is refused.
        LoopbackServer server([](const httplib::Request &, httplib::Response &) {});
        port = QUrl(server.url()).port();
    }
    Everything request;
    Everything response;
    try {
        SoapClient(u"http://127.0.0.1:%1/Test.svc"_s.arg(port), u"ITest"_s).call(request, response);
        FAIL() << "no error";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(u"Couldn't connect to server"_s) ||
                    error.message().contains(u"Failed to connect"_s))
            << error.what();
    }
}

TEST_F(SoapClientCall, AddressThatIsNoHttpUrlIsRefused) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile answer(folder.filePath(u"answer.xml"_s));
    ASSERT_TRUE(answer.open(QIODevice::WriteOnly));
    // The file holds a valid answer, so a client that did open it would succeed and reach FAIL.
    // Only the scheme of the address can be the reason for the error.
    answer.write(writeEnvelope(Everything()));
    answer.close();
    Everything request;
    Everything response;
    try {
        SoapClient(QUrl::fromLocalFile(answer.fileName()).toString(), u"ITest"_s).call(request, response);
        FAIL() << "a file was read as an answer";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(u"Protocol"_s, Qt::CaseInsensitive)) << error.what();
    }
}

TEST_F(SoapClientCall, StreamingCallDecodesAChunkedAnswerIntoTheSink) {
    QByteArray file(300000, Qt::Uninitialized);
    // The pattern repeats every 251 bytes, and 4099 = 16 * 251 + 83, so a lost or repeated piece
    // would shift it and show in the comparison.
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = static_cast<char>(i % 251);
    LoopbackServer server([&](const httplib::Request &, httplib::Response &response) {
        auto writer = std::make_shared<StreamedBytesWriter>(Download(), u"Data"_s);
        // The offset is also the state: -1 sends the head, 0 up to the file size sends data, and
        // beyond that the end. Writer and offset are shared pointers because the provider is
        // called after the handler has returned.
        auto offset = std::make_shared<qsizetype>(-1);
        response.set_chunked_content_provider("text/xml; charset=utf-8", [=](size_t, httplib::DataSink &sink) {
            QByteArray piece;
            if (*offset < 0) {
                piece = writer->head();
                *offset = 0;
            } else if (*offset < file.size()) {
                // 4099 is not a multiple of three, so base64 groups run across pieces and the
                // writer has to carry bytes over. The 74th and last piece has 773 bytes.
                piece =
                    writer->append(QByteArrayView(file).sliced(*offset, qMin<qsizetype>(4099, file.size() - *offset)));
                *offset += 4099;
            } else {
                piece = writer->finish();
                sink.write(piece.constData(), static_cast<size_t>(piece.size()));
                // done() ends the chunked answer; until then, returning true asks for another
                // call.
                sink.done();
                return true;
            }
            sink.write(piece.constData(), static_cast<size_t>(piece.size()));
            return true;
        });
    });
    Download request;
    Download response;
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    SoapClient(server.url(), u"ITest"_s).callStreaming(request, response, u"Data"_s, sink);
    EXPECT_EQ(sink.data(), file);
    EXPECT_TRUE(response.Data.get().isEmpty()) << "the bytes went to the sink, not into the response";
}

TEST_F(SoapClientCall, HttpsVerifiesTheServiceCertificate) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto certificate = test::SelfSignedCertificate::create(folder.path());
    LoopbackServer server(
        [](const httplib::Request &, httplib::Response &response) {
            Everything answer;
            answer.Int.set(7);
            response.set_content(textOf(writeEnvelope(answer)), "text/xml; charset=utf-8");
        },
        &certificate);
    Everything request;

    Everything untrusted;
    try {
        // Without a CA file of its own the client has nothing that vouches for this self-signed
        // certificate, so the call must fail.
        SoapClient(server.url(), u"ITest"_s).call(request, untrusted);
        ADD_FAILURE() << "a certificate no CA vouches for was accepted";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(u"certificate"_s)) << error.what();
    }

    TransportSettings settings;
    // A self-signed certificate is its own issuer, so naming it as the CA file is enough for the
    // same server to be accepted.
    settings.caFile = certificate.certificateFile;
    Everything trusted;
    SoapClient(server.url(), u"ITest"_s, settings).call(request, trusted);
    EXPECT_EQ(trusted.Int.get(), 7);
}
