/*
 * Runs the built quenza-ftpservice daemon as a separate process between SOAP clients and an FTP
 * test server that serves a temporary tree. The fixture writes the tree, starts the FTP server,
 * then starts the daemon and learns its URL from the first line it prints. The daemon is told
 * nothing about the FTP server at start: host, port, account and path travel in each request.
 * Tests call through the SOAP client, the module's own client class or bare curl, and some stop
 * the server or the daemon in the middle of a transfer. Those that read the daemon's log end the
 * process first, so that the log is complete.
 */
#include "data/FTPClientLibrary.h"
#include "data/SFTPServiceManager.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/SoapClient.h"
#include "platform/soap/SoapFault.h"

#include "support/TestEnvironment.h"
#include "ListingEntries.h"
#include "support/ftp/FtpTestServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <csignal>
#include <thread>
#include <vector>

namespace contract = SFTPServiceManager;
using quenza::test::FtpServerMode;
using quenza::test::FtpTestServer;

using quenza::test::entriesOf;

namespace {

// Creates missing parent directories, then writes the file, which is closed when the QFile goes
// out of scope. ASSERT_TRUE needs a void function, and on failure it leaves only this helper, not
// the calling test.
void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// The daemon, started on a port it picks and stopped with SIGTERM.
class ServiceDaemon {
public:
    // Port 0 lets the daemon choose. The constructor returns once the daemon listens or has failed
    // to; a failure leaves url() empty and the reason in startError().
    explicit ServiceDaemon(const QString &logFile, int port = 0) {
        m_process.setProgram(quenza::test::builtBinary(QStringLiteral("quenza-ftpservice")));
        m_process.setArguments(
            {QStringLiteral("--port"), QString::number(port), QStringLiteral("--log-file"), logFile});
        // Keeps error output out of the line parsed below and available for startError.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        static const QRegularExpression listening(QStringLiteral("^listening on (\\S+)$"));
        QString firstLine;
        // Loops until a whole line is there, since output can arrive in parts. The wait also ends
        // if the process exits or stays silent for 30 seconds, and firstLine is then empty or
        // partial.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        firstLine = QString::fromUtf8(m_process.readLine()).trimmed();
        const auto match = listening.match(firstLine);
        if (match.hasMatch())
            m_url = QStringLiteral("http://") + match.captured(1);
        else {
            // Waiting for the exit first lets the error output arrive in full.
            m_process.waitForFinished(30000);
            m_startError = firstLine + QString::fromUtf8(m_process.readAllStandardError());
        }
    }

    // Covers tests that leave the daemon running. This is a hard kill, so a test about a clean
    // stop has to end the daemon itself.
    ~ServiceDaemon() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }

    const QString &url() const { return m_url; }
    const QString &startError() const { return m_startError; }

    // Does not wait, so it can be called from inside a transfer callback while the daemon is still
    // answering.
    void sendSigterm() { ::kill(pid_t(m_process.processId()), SIGTERM); }

    // Sends SIGTERM and returns the exit code, or -1 when the daemon did not end normally.
    int terminate() {
        sendSigterm();
        return waitForExit();
    }

    // The exit code, or -1 when the daemon did not end normally.
    int waitForExit() {
        // A process killed by a signal does not count as a normal exit. An exit code of 0 after
        // SIGTERM therefore shows that the daemon handled the signal and was not simply ended by
        // it.
        if (!m_process.waitForFinished(30000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

private:
    QProcess m_process;
    QString m_url;
    QString m_startError;
};

// A status of 0 means that the HTTP exchange did not complete.
struct HttpAnswer {
    long status = 0;
    QByteArray body;
};

// A bare HTTP POST, for what the SOAP client would not send.
HttpAnswer post(const QString &url, const QByteArray &body) {
    HttpAnswer answer;
    CURL *curl = curl_easy_init();
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    // The explicit size lets the body hold any bytes. curl does not copy the body, which stays
    // valid because the caller owns it until post returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    // The plus sign turns the lambda into the plain function pointer that this variadic call
    // needs. Returning anything but the full byte count would make curl abort the transfer.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char *data, size_t size, size_t count, void *target) {
            static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
            return size * count;
        });
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_cleanup(curl);
    return answer;
}

class FtpServiceDaemonTest : public testing::Test {
protected:
    void SetUp() override {
        // The same kind is checked here and started below, so the test cannot pass the check for
        // one server and then run on another.
        const auto kind = FtpTestServer::preferredKind(FtpServerMode::Plain);
        QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, kind);
        ASSERT_TRUE(m_tree.isValid() && m_work.isValid());
        m_binary = randomBytes(1000003); // not a multiple of 3: the last base64 group is padded
        // NORTE and SUR both hold an a.txt, with different contents, so a download by bare name
        // shows which directory the daemon looked in.
        writeFile(m_tree.path() + QStringLiteral("/NORTE/a.txt"), "norte a");
        writeFile(m_tree.path() + QStringLiteral("/NORTE/data.bin"), m_binary);
        writeFile(m_tree.path() + QStringLiteral("/NORTE/ENERO/e.txt"), "enero");
        writeFile(m_tree.path() + QStringLiteral("/SUR/a.txt"), "sur a");
        writeFile(m_tree.path() + QStringLiteral("/SUR/empty.txt"), QByteArray());
        // Starts after the tree is written. Tests that add files later call handOverTree before
        // asking for them.
        m_endpoint = m_server.start(m_tree.path(), FtpServerMode::Plain, kind);
        m_daemon = std::make_unique<ServiceDaemon>(logFile());
        ASSERT_FALSE(m_daemon->url().isEmpty()) << m_daemon->startError().toStdString();
    }

    QString logFile() const { return m_work.filePath(QStringLiteral("service.log")); }

    // Makes a new client for each call, so a directory remembered from one call to the next is
    // remembered by the daemon.
    quenza::soap::SoapClient client() const {
        return quenza::soap::SoapClient(m_daemon->url(), contract::interfaceName);
    }

    // Builds a valid request for the test server. Directory holds a directory for listings but a
    // file path for downloads, and Port is text, so a test can send one that is not a number.
    std::unique_ptr<contract::T_INFO_FTP> info(const QString &directory) const {
        auto request = std::make_unique<contract::T_INFO_FTP>();
        request->Host.set(m_endpoint.host);
        request->Password.set(m_endpoint.password);
        request->Port.set(QString::number(m_endpoint.port));
        request->Route.set(QString());
        request->User.set(m_endpoint.user);
        request->Directory.set(directory);
        request->Proxy.set(QString());
        request->ProxyPort.set(QString());
        return request;
    }

    // Returns the code and its text, which is the listing when the code is 0 and the reason
    // otherwise. A request passed in is used as it stands and directory is then ignored, so those
    // callers pass an empty string.
    std::pair<int, QString> list(const QString &directory, std::unique_ptr<contract::T_INFO_FTP> request = {}) const {
        contract::GetDirectoryRemoteFtpHost message;
        message._P_INFO_FTP.set(request ? std::move(request) : info(directory));
        contract::GetDirectoryRemoteFtpHostResponse answer;
        client().call(message, answer);
        const contract::T_SALIDA &salida = *answer.GetDirectoryRemoteFtpHostResult.get();
        return {salida.CODIGO_SALIDA.get(), salida.DESCRIPCION_SALIDA.get()};
    }

    // The answer has no result code, so a failed download surfaces as a thrown SoapFault, while an
    // empty file gives an empty array.
    QByteArray download(const QString &path) const {
        contract::DownloadFileFromFtpHost message;
        message._P_INFO_FTP.set(info(path));
        contract::DownloadFileFromFtpHostResponse answer;
        client().call(message, answer);
        return answer.DownloadFileFromFtpHostResult.get();
    }

    // Destruction runs upwards from the last member: the daemon is ended before the FTP server,
    // and both before the temporary directories are removed.
    QTemporaryDir m_tree;
    QTemporaryDir m_work;
    FtpTestServer m_server;
    quenza::test::FtpServerEndpoint m_endpoint;
    std::unique_ptr<ServiceDaemon> m_daemon;
    QByteArray m_binary;
};

} // namespace

TEST_F(FtpServiceDaemonTest, AnswersIsServiceOnlineWithCodeZero) {
    contract::IsServiceOnline message;
    contract::IsServiceOnlineResponse answer;
    client().call(message, answer);
    ASSERT_TRUE(answer.IsServiceOnlineResult.get());
    EXPECT_EQ(answer.IsServiceOnlineResult.get()->CODIGO_SALIDA.get(), 0);
}

TEST_F(FtpServiceDaemonTest, ListsThenDownloadsBareNamesFromTheListedDirectory) {
    const auto [code, listing] = list(QStringLiteral("/NORTE"));
    ASSERT_EQ(code, 0) << listing.toStdString();
    QStringList entries = entriesOf(listing);
    // Sorting skips the first entry, so the check also requires the directory to come before the
    // files, whose own order is left open.
    std::sort(entries.begin() + 1, entries.end());
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("D:ENERO"), QStringLiteral("F:a.txt"), QStringLiteral("F:data.bin")}));

    // Bare names resolve in the directory listed last, so this must give NORTE's text and not
    // SUR's. A path that starts with a slash ignores that directory.
    EXPECT_EQ(download(QStringLiteral("a.txt")), QByteArray("norte a"));
    EXPECT_EQ(download(QStringLiteral("data.bin")), m_binary);
    EXPECT_EQ(download(QStringLiteral("/SUR/a.txt")), QByteArray("sur a"));
    EXPECT_EQ(download(QStringLiteral("/SUR/empty.txt")), QByteArray());

    // The streaming reader sees the same bytes as they arrive.
    contract::DownloadFileFromFtpHost message;
    message._P_INFO_FTP.set(info(QStringLiteral("data.bin")));
    contract::DownloadFileFromFtpHostResponse answer;
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // The element name tells the reader whose content goes to the sink, already decoded from
    // base64.
    client().callStreaming(message, answer, QStringLiteral("DownloadFileFromFtpHostResult"), sink);
    EXPECT_EQ(sink.data(), m_binary);
}

// The way the module walks a directory: list it, then fetch each file by its bare name.
TEST_F(FtpServiceDaemonTest, ModuleClientListsAndFetchesByBareName) {
    TFTPClientCustomObject client;
    client.URL = m_daemon->url();
    client.Host = m_endpoint.host;
    client.Port = QString::number(m_endpoint.port);
    client.User = m_endpoint.user;
    client.Password = m_endpoint.password;
    client.Directory = QStringLiteral("/SUR");
    ASSERT_EQ(client.GetDirectoryRemoteFtpHost().CODIGO_SALIDA.get(), 0);
    QStringList names = entriesOf(client.SALIDA().DESCRIPCION_SALIDA.get());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (QStringList{QStringLiteral("F:a.txt"), QStringLiteral("F:empty.txt")}));
    client.Directory = QStringLiteral("a.txt");
    EXPECT_EQ(client.DownloadFileFromFtpHost(), QByteArray("sur a"));
    client.Directory = QStringLiteral("missing.txt");
    // Unlike the bare SOAP call, this client does not throw for a missing file. It returns nothing
    // and sets code 1, and the code is what tells a missing file from an empty one.
    EXPECT_TRUE(client.DownloadFileFromFtpHost().isEmpty());
    EXPECT_EQ(client.SALIDA().CODIGO_SALIDA.get(), 1);
}

TEST_F(FtpServiceDaemonTest, RemoteFailuresAnswerANonZeroCodeOrAFaultWithTheReason) {
    const auto [missingCode, missingReason] = list(QStringLiteral("/NO_SUCH_DIR"));
    // 550 and, below, 530 are the FTP server's own reply codes passed through: path not available
    // and not logged in. The port that is not a number gives -1, as no FTP reply is involved.
    EXPECT_EQ(missingCode, 550);
    EXPECT_TRUE(missingReason.contains(QStringLiteral("/NO_SUCH_DIR"))) << missingReason.toStdString();

    auto wrongPassword = info(QStringLiteral("/"));
    wrongPassword->Password.set(QStringLiteral("not-the-password"));
    EXPECT_EQ(list(QString(), std::move(wrongPassword)).first, 530);

    auto badPort = info(QStringLiteral("/"));
    badPort->Port.set(QStringLiteral("twenty-one"));
    const auto [portCode, portReason] = list(QString(), std::move(badPort));
    EXPECT_EQ(portCode, -1);
    EXPECT_TRUE(portReason.contains(QStringLiteral("twenty-one"))) << portReason.toStdString();

    try {
        download(QStringLiteral("/NORTE/missing.txt"));
        FAIL() << "a missing file was answered";
    } catch (const quenza::soap::SoapFault &fault) {
        EXPECT_TRUE(fault.faultString().contains(QStringLiteral("/NORTE/missing.txt"))) << fault.what();
        // With no code field in a download's answer, the FTP reply code has to be found in the
        // fault text.
        EXPECT_TRUE(fault.faultString().contains(QStringLiteral("550"))) << fault.what();
    }
}

TEST_F(FtpServiceDaemonTest, ControlCharactersInAnyFieldAreRefusedBeforeTheyReachTheServer) {
    writeFile(m_tree.path() + QStringLiteral("/victim.txt"), "keep me");
    m_server.handOverTree();
    // CR LF ends an FTP command, so a value copied unchecked into one would make the rest of the
    // text a second command, here a deletion of the file just written.
    const QString injected = QStringLiteral("\r\nDELE /victim.txt");
    // In the user name the text must also complete the login, because the server would not accept
    // DELE before PASS.
    const QString loggedIn = QStringLiteral("\r\nPASS ") + m_endpoint.password + injected;
    struct Row {
        const char *field;
        std::function<void(contract::T_INFO_FTP &)> spoil;
    };
    const std::vector<Row> rows = {
        {"User", [&](contract::T_INFO_FTP &r) { r.User.set(m_endpoint.user + loggedIn); }},
        {"User with NUL", [&](contract::T_INFO_FTP &r) { r.User.set(m_endpoint.user + QChar(0) + loggedIn); }},
        {"Password", [&](contract::T_INFO_FTP &r) { r.Password.set(m_endpoint.password + injected); }},
        {"Password with a tab", [&](contract::T_INFO_FTP &r) { r.Password.set(m_endpoint.password + u'\t'); }},
        {"Host", [&](contract::T_INFO_FTP &r) { r.Host.set(m_endpoint.host + injected); }},
        {"Directory", [&](contract::T_INFO_FTP &r) { r.Directory.set(QStringLiteral("/NORTE") + injected); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.field);
        // Each row spoils one field of a fresh valid request, so a refusal can only come from that
        // field.
        auto request = info(QStringLiteral("/"));
        row.spoil(*request);
        const auto [code, reason] = list(QString(), std::move(request));
        EXPECT_EQ(code, -1) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("control character"))) << reason.toStdString();
        // The reason goes back to the caller, so it must not repeat the password, even when the
        // password was the spoiled field.
        EXPECT_FALSE(reason.contains(m_endpoint.password)) << reason.toStdString();
        EXPECT_FALSE(reason.contains(u'\n') || reason.contains(u'\r')) << reason.toStdString();
    }
    try {
        download(QStringLiteral("a.txt") + injected);
        FAIL() << "a file name with CR LF was fetched";
    } catch (const quenza::soap::SoapFault &fault) {
        EXPECT_TRUE(fault.faultString().contains(QStringLiteral("control character"))) << fault.what();
    }
    // The replies alone cannot show that no command got through; the file on disk can.
    EXPECT_TRUE(QFileInfo::exists(m_tree.path() + QStringLiteral("/victim.txt")));

    EXPECT_EQ(m_daemon->terminate(), 0);
    QFile log(logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_FALSE(text.contains(m_endpoint.password.toUtf8())) << text.toStdString();
    // The injected commands show as escaped text inside their request's line, never as lines of their own.
    for (const QByteArray &line : text.split('\n'))
        EXPECT_TRUE(line.isEmpty() ||
                    QRegularExpression(QStringLiteral("^\\d{4}-")).match(QString::fromUtf8(line)).hasMatch())
            << line.toStdString();
}

TEST_F(FtpServiceDaemonTest, AnswersAFaultForAnythingElse) {
    // An operation the contract does not have.
    contract::IsServiceOnlineResponse notAnOperation;
    contract::IsServiceOnlineResponse answer;
    // The response's element is sent as if it were a request, which gives a well-formed envelope
    // with an unknown operation.
    EXPECT_THROW(client().call(notAnOperation, answer), quenza::soap::SoapFault);

    // Cuts the URL after the third slash-separated part: "http:", an empty part and host with
    // port. This leaves the same daemon but a path it does not serve.
    const QString otherPath = m_daemon->url().section(u'/', 0, 2) + QStringLiteral("/Other.svc");
    for (const auto &[url, body] :
         {std::pair{m_daemon->url(), QByteArray("<not xml")},
          std::pair{m_daemon->url(), QByteArray("<a>no envelope</a>")}, std::pair{otherPath, QByteArray("<x/>")}}) {
        const HttpAnswer reply = post(url, body);
        // SOAP over HTTP sends faults with status 500, here for broken XML, XML without an
        // envelope and the unknown path.
        EXPECT_EQ(reply.status, 500) << body.constData();
        EXPECT_TRUE(reply.body.contains("Fault")) << reply.body.constData();
    }
}

TEST_F(FtpServiceDaemonTest, ServesSeveralClientsAtOnce) {
    std::atomic<int> good = 0;
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i) {
        clients.emplace_back([this, i, &good] {
            // An exception that leaves a thread function ends the whole test program. It is caught
            // here, and the failed client just leaves the count below 8.
            try {
                const QString directory = i % 2 ? QStringLiteral("/NORTE") : QStringLiteral("/SUR");
                // Full paths keep the result independent of the directory another thread listed
                // last. Both files end in " a": "norte a" and "sur a".
                if (list(directory).first == 0 && download(directory + QStringLiteral("/a.txt")).endsWith(" a"))
                    ++good;
            } catch (const std::exception &) {
            }
        });
    }
    for (std::thread &thread : clients)
        thread.join();
    EXPECT_EQ(good.load(), 8);
}

TEST_F(FtpServiceDaemonTest, ClientLeavingMidDownloadDoesNotStopTheService) {
    // At 8 MiB the answer is far longer than the first piece the client receives before it leaves.
    writeFile(m_tree.path() + QStringLiteral("/big.bin"), QByteArray(8 * 1024 * 1024, 'b'));
    m_server.handOverTree();
    contract::DownloadFileFromFtpHost message;
    message._P_INFO_FTP.set(info(QStringLiteral("/big.bin")));
    CURL *curl = curl_easy_init();
    const QByteArray url = m_daemon->url().toUtf8();
    const QByteArray envelope = quenza::soap::writeEnvelope(message);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.constData());
    // Taking 0 of the bytes offered makes curl give up with CURLE_WRITE_ERROR and drop the
    // connection partway through the answer.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char *, size_t, size_t, void *) { return size_t(0); });
    EXPECT_EQ(curl_easy_perform(curl), CURLE_WRITE_ERROR);
    curl_easy_cleanup(curl);

    // A normal download afterwards shows that the daemon survived the broken connection.
    EXPECT_EQ(download(QStringLiteral("/SUR/a.txt")), QByteArray("sur a"));
}

namespace {

// A sink that stops the FTP server once `after` bytes have arrived, as a server that goes away
// in the middle of a transfer.
class StopsServerAfter final : public QIODevice {
public:
    StopsServerAfter(FtpTestServer &server, qint64 after)
        : m_server(server)
        , m_after(after) {
        // A QIODevice refuses writes until it is open, so the sink opens itself.
        open(QIODevice::WriteOnly);
    }
    QByteArray received;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override {
        received.append(data, size);
        // The piece that crosses the limit is stored before the stop. Later pieces can still
        // arrive, and isRunning keeps them from stopping the server again.
        if (received.size() >= m_after && m_server.isRunning())
            m_server.stop();
        // Reports full success even after the stop, so the failure the client sees comes from the
        // cut transfer and not from this sink.
        return size;
    }

private:
    FtpTestServer &m_server;
    qint64 m_after;
};

} // namespace

// pyftpdlib serves every connection from its one process, so stopping it cuts the transfer.
TEST(FtpServiceDaemonResumeTest, DownloadCutByTheServerResumesFromTheBytesReceived) {
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, quenza::test::FtpServerKind::Pyftpdlib);
    QTemporaryDir tree;
    QTemporaryDir work;
    QByteArray content(48 * 1024 * 1024, Qt::Uninitialized);
    // Fills the buffer in 4-byte words: 48 MiB is 12,582,912 of them with no remainder, so no byte
    // stays uninitialized.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(content.data()),
                                          content.size() / qsizetype(sizeof(quint32)));
    writeFile(tree.filePath(QStringLiteral("big.bin")), content);
    FtpTestServer server;
    auto endpoint = server.start(tree.path(), FtpServerMode::Plain, quenza::test::FtpServerKind::Pyftpdlib);
    ServiceDaemon daemon(work.filePath(QStringLiteral("service.log")));
    ASSERT_FALSE(daemon.url().isEmpty()) << daemon.startError().toStdString();

    TFTPClientCustomObject client;
    client.URL = daemon.url();
    client.Host = endpoint.host;
    client.Port = QString::number(endpoint.port);
    client.User = endpoint.user;
    client.Password = endpoint.password;
    client.Directory = QStringLiteral("/big.bin");
    StopsServerAfter cut(server, 1024 * 1024);
    EXPECT_FALSE(client.DownloadFileFromFtpHost(cut)) << "the transfer broke off";
    EXPECT_EQ(client.SALIDA().CODIGO_SALIDA.get(), 1);
    const qint64 received = cut.received.size();
    // The cut must fall inside the file: at least the 1 MiB that triggers it, and less than the
    // whole, or there would be nothing to resume.
    ASSERT_GE(received, 1024 * 1024);
    ASSERT_LT(received, content.size());
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of content.
    EXPECT_TRUE(cut.received == content.left(received)) << "what arrived is the file's beginning";

    // The restarted server may have a new port and account, so the client takes them from the new
    // endpoint before it resumes.
    endpoint = server.start(tree.path(), FtpServerMode::Plain, quenza::test::FtpServerKind::Pyftpdlib);
    client.Port = QString::number(endpoint.port);
    client.Password = endpoint.password;
    client.User = endpoint.user;
    // The offset is the count of bytes already held: after receiving n bytes, the next one wanted
    // is at index n.
    client.Offset = received;
    QBuffer rest;
    rest.open(QIODevice::WriteOnly);
    ASSERT_TRUE(client.DownloadFileFromFtpHost(rest)) << client.SALIDA().DESCRIPCION_SALIDA.get().toStdString();
    EXPECT_EQ(rest.data().size(), content.size() - received) << "only the missing bytes travel";
    EXPECT_TRUE(cut.received + rest.data() == content);

    EXPECT_EQ(daemon.terminate(), 0);
    QFile log(work.filePath(QStringLiteral("service.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The logged offset shows that the daemon was asked for the tail, and not that the client
    // trimmed a full download.
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral(" offset=%1").arg(received)));
}

namespace {

// Whether a new connection to `url` is accepted.
bool acceptsConnections(const QByteArray &url) {
    CURL *curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Connects without sending a request, so the probe tests only whether the port still takes
    // connections.
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    const bool connected = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    return connected;
}

// Receives a download's answer; at its first bytes stops the daemon and waits until the daemon
// takes no more connections, so the rest of the answer is sent by a stopping daemon.
struct StopsDaemonWhileReceiving {
    StopsDaemonWhileReceiving(ServiceDaemon &stopped, const QString &serviceUrl)
        : daemon(stopped)
        , url(serviceUrl.toUtf8()) {}

    ServiceDaemon &daemon;
    const QByteArray url;
    QByteArray received;
    bool refusedWhileAnswering = false;

    // Static because curl calls a plain function; the object arrives through CURLOPT_WRITEDATA as
    // target.
    static size_t write(char *data, size_t size, size_t count, void *target) {
        auto &self = *static_cast<StopsDaemonWhileReceiving *>(target);
        // Still empty only on the first call, since bytes are stored after this block, so the
        // signal is sent once.
        if (self.received.isEmpty()) {
            self.daemon.sendSigterm();
            // Up to 3000 tries with 10 ms pauses, about 30 seconds. While this loop holds the
            // callback, curl reads nothing more, which keeps the download unfinished.
            for (int tries = 0; tries < 3000 && !self.refusedWhileAnswering; ++tries) {
                self.refusedWhileAnswering = !acceptsConnections(self.url);
                if (!self.refusedWhileAnswering)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        self.received.append(data, qsizetype(size * count));
        return size * count;
    }
};

} // namespace

TEST_F(FtpServiceDaemonTest, StopWhileADownloadStreamsLetsTheAnswerFinishThenEnds) {
    const QByteArray content = randomBytes(8 * 1024 * 1024);
    writeFile(m_tree.path() + QStringLiteral("/big.bin"), content);
    m_server.handOverTree();
    // A client idle between calls holds a kept connection while the daemon stops.
    quenza::soap::SoapClient idle = client();
    contract::IsServiceOnline online;
    contract::IsServiceOnlineResponse onlineAnswer;
    // The call makes this client open its connection, which must not hold up the daemon's exit
    // later.
    idle.call(online, onlineAnswer);

    contract::DownloadFileFromFtpHost message;
    message._P_INFO_FTP.set(info(QStringLiteral("/big.bin")));
    const QByteArray envelope = quenza::soap::writeEnvelope(message);
    StopsDaemonWhileReceiving receiver(*m_daemon, m_daemon->url());
    CURL *curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, receiver.url.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &StopsDaemonWhileReceiving::write);
    // Anything but a complete answer, such as a connection closed early, would give another result
    // than CURLE_OK.
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    EXPECT_TRUE(receiver.refusedWhileAnswering) << "the daemon was stopping while it answered";

    EXPECT_EQ(status, 200);
    contract::DownloadFileFromFtpHostResponse answer;
    quenza::soap::readEnvelope(receiver.received, answer);
    EXPECT_TRUE(answer.DownloadFileFromFtpHostResult.get() == content) << "the whole file, intact";
    // Only waits, because the signal was already sent from the write callback.
    EXPECT_EQ(m_daemon->waitForExit(), 0);
    QFile log(logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The pattern cannot cross a line break, so path and outcome must stand in the same log entry.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("path=\"/big.bin\"[^\n]* outcome=\"0\""))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("stopped")));
}

TEST_F(FtpServiceDaemonTest, SecondDaemonCannotTakeTheSamePort) {
    // Takes what follows the second colon, port and path, and keeps the part before the slash.
    const int port = m_daemon->url().section(u':', 2).section(u'/', 0, 0).toInt();
    // toInt gives 0 for text that is not a number, and port 0 would let the second daemon pick a
    // free port and start.
    ASSERT_GT(port, 0);
    ServiceDaemon second(m_work.filePath(QStringLiteral("second.log")), port);
    EXPECT_TRUE(second.url().isEmpty());
    EXPECT_TRUE(second.startError().contains(QStringLiteral("cannot listen"))) << second.startError().toStdString();
}

TEST_F(FtpServiceDaemonTest, LogsEveryRequestWithoutThePasswordAndStopsOnSigterm) {
    ASSERT_EQ(list(QStringLiteral("/NORTE")).first, 0);
    EXPECT_EQ(download(QStringLiteral("a.txt")), QByteArray("norte a"));
    // Stopped before the log is read, so that the entries and the final "stopped" are written.
    EXPECT_EQ(m_daemon->terminate(), 0);

    QFile log(logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    const QString account = m_endpoint.user + u'@' + m_endpoint.host + u':' + QString::number(m_endpoint.port);
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("GetDirectoryRemoteFtpHost account=\"%1\" path=\"/NORTE\" "
                                                        "outcome=\"0\" bytes=\\d+ ms=\\d+")
                                             .arg(QRegularExpression::escape(account)))))
        << text.toStdString();
    // The request named only "a.txt", but the log shows the path resolved against the listed
    // directory. The 7 bytes are the length of "norte a", the file itself and not its longer
    // base64 text.
    EXPECT_TRUE(text.contains(QStringLiteral("DownloadFileFromFtpHost account=\"%1\" path=\"/NORTE/a.txt\" "
                                             "outcome=\"0\" bytes=7")
                                  .arg(account)))
        << text.toStdString();
    EXPECT_FALSE(text.contains(m_endpoint.password)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("stopped")));
}
