#include "ftpservice/SoapEndpoint.h"

#include "ftpservice/CommandText.h"
#include "ftpservice/FtpError.h"
#include "ftpservice/FtpService.h"
#include "ftpservice/RequestLog.h"

#include "data/SFTPServiceManager.h"
#include "platform/http/KeptConnectionServer.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/StreamedBase64.h"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>

namespace quenza::ftpservice {

namespace {

namespace contract = SFTPServiceManager;

constexpr auto kContentType = "text/xml; charset=utf-8";
constexpr std::size_t kMaxRequestBytes = 1024 * 1024;
constexpr std::size_t kKeepAliveRequests = 10000;

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

QString text(const soap::Member<QString> &member) {
    return member.isAssigned() ? member.get() : QString();
}

// The FTP account a request names. Throws FtpError for what cannot be used: a control character
// in the host, user or password, a port that is no number, or a proxy (the service connects to
// FTP servers directly).
FtpAccount accountOf(const contract::T_INFO_FTP &request) {
    FtpAccount account;
    account.host = text(request.Host).trimmed();
    account.user = text(request.User);
    account.password = text(request.Password);
    checkAccountText(account);
    const QString port = text(request.Port).trimmed();
    if (!port.isEmpty()) {
        bool isNumber = false;
        account.port = port.toInt(&isNumber);
        if (!isNumber)
            throw FtpError(QStringLiteral("The FTP port \"%1\" is not a number").arg(withVisibleControls(port)), 0);
    }
    if (!text(request.Proxy).trimmed().isEmpty())
        throw FtpError(QStringLiteral("The service connects to FTP servers directly; it cannot use the proxy %1")
                           .arg(withVisibleControls(text(request.Proxy))),
                       0);
    return account;
}

const contract::T_INFO_FTP &infoOf(const soap::Member<std::unique_ptr<contract::T_INFO_FTP>> &member) {
    if (!member.isAssigned() || !member.get())
        throw Error(QStringLiteral("The request holds no _P_INFO_FTP"));
    return *member.get();
}

std::unique_ptr<contract::T_SALIDA> outcome(int code, const QString &description) {
    auto salida = std::make_unique<contract::T_SALIDA>();
    salida->CODIGO_SALIDA.set(code);
    salida->DESCRIPCION_SALIDA.set(description);
    return salida;
}

// The cookie that carries a client's session; a client that keeps cookies sends it back.
constexpr auto kSessionCookie = "FtpServiceSession";

// The session cookie's value in the request's Cookie headers; empty when there is none.
QString presentedSession(const httplib::Request &request) {
    const std::string name = std::string(kSessionCookie) + '=';
    const std::size_t headers = request.get_header_value_count("Cookie");
    for (std::size_t i = 0; i < headers; ++i) {
        const QString header = QString::fromStdString(request.get_header_value("Cookie", i));
        for (const QString &cookie : header.split(u';')) {
            const QString trimmed = cookie.trimmed();
            if (trimmed.startsWith(QLatin1String(name.c_str())))
                return trimmed.mid(qsizetype(name.size()));
        }
    }
    return {};
}

void replyEnvelope(httplib::Response &response, const QByteArray &envelope) {
    response.status = 200;
    response.set_content(envelope.constData(), std::size_t(envelope.size()), kContentType);
}

void replyFault(httplib::Response &response, const QString &faultCode, const QString &reason) {
    const QByteArray envelope = soap::writeFaultEnvelope(faultCode, reason);
    response.status = 500;
    response.set_content(envelope.constData(), std::size_t(envelope.size()), kContentType);
}

} // namespace

struct SoapEndpoint::Private {
    Private(FtpService &s, RequestLog &l)
        : service(s)
        , log(l) {}

    FtpService &service;
    RequestLog &log;
    // Declared before the server, which it outlives: the server's connections watch it.
    http::ConnectionsEnd connectionsEnd;
    // A client keeps its connection from call to call; idle, it sleeps until its next request.
    http::KeptConnectionServer<httplib::Server> server{connectionsEnd};

    // The client's live session, or a new one handed out with this answer.
    ClientSession sessionOf(const httplib::Request &request, httplib::Response &response) {
        const QString presented = presentedSession(request);
        if (!presented.isEmpty() && service.listings().isLive(presented))
            return {presented, true};
        ClientSession fresh{service.listings().newSession(), false};
        response.set_header("Set-Cookie", std::string(kSessionCookie) + '=' + fresh.id.toStdString() +
                                              "; Path=" + SoapEndpoint::path + "; HttpOnly");
        return fresh;
    }

    void handle(const httplib::Request &request, httplib::Response &response) {
        const Clock::time_point start = Clock::now();
        const ClientSession client = sessionOf(request, response);
        const QByteArray body = QByteArray::fromRawData(request.body.data(), qsizetype(request.body.size()));
        RequestLog::Entry entry;
        try {
            const soap::BodyElement element = soap::peekBody(body);
            entry.operation = element.name;
            if (element.namespaceUri != contract::serviceNamespace) {
                entry.outcome = QStringLiteral("fault: unknown operation");
                replyFault(response, QStringLiteral("s:Client"),
                           QStringLiteral("Unknown operation {%1}%2").arg(element.namespaceUri, element.name));
            } else if (element.name == QLatin1String("IsServiceOnline")) {
                isServiceOnline(response, entry);
            } else if (element.name == QLatin1String("GetDirectoryRemoteFtpHost")) {
                getDirectory(body, client, response, entry);
            } else if (element.name == QLatin1String("DownloadFileFromFtpHost")) {
                // Streams after this handler returns and logs when the last byte is out.
                download(body, client, response, entry, start);
                return;
            } else {
                entry.outcome = QStringLiteral("fault: unknown operation");
                replyFault(response, QStringLiteral("s:Client"),
                           QStringLiteral("Unknown operation %1").arg(element.name));
            }
        } catch (const FtpError &error) {
            entry.outcome = QStringLiteral("fault: ") + error.message();
            replyFault(response, QStringLiteral("s:Server"), error.message());
        } catch (const Error &error) {
            entry.outcome = QStringLiteral("fault: ") + error.message();
            replyFault(response, QStringLiteral("s:Client"), QStringLiteral("Bad request: ") + error.message());
        } catch (const std::exception &error) {
            entry.outcome = QStringLiteral("fault: ") + messageOf(error);
            replyFault(response, QStringLiteral("s:Server"), messageOf(error));
        }
        if (entry.operation.isEmpty())
            entry.operation = QStringLiteral("(no operation)");
        entry.duration = since(start);
        log.write(entry);
    }

    void isServiceOnline(httplib::Response &response, RequestLog::Entry &entry) {
        contract::IsServiceOnlineResponse message;
        message.IsServiceOnlineResult.set(outcome(0, QStringLiteral("The file-transfer service is online")));
        entry.outcome = QStringLiteral("0");
        replyEnvelope(response, soap::writeEnvelope(message));
    }

    void getDirectory(const QByteArray &body, const ClientSession &client, httplib::Response &response,
                      RequestLog::Entry &entry) {
        contract::GetDirectoryRemoteFtpHost request;
        soap::readEnvelope(body, request);
        const contract::T_INFO_FTP &info = infoOf(request._P_INFO_FTP);
        entry.path = text(info.Directory);
        ListingOutcome listing;
        try {
            const FtpAccount account = accountOf(info);
            entry.account = account.displayName();
            listing = service.listDirectory(account, entry.path, client);
        } catch (const FtpError &error) {
            listing = {-1, error.message()};
        }
        contract::GetDirectoryRemoteFtpHostResponse message;
        message.GetDirectoryRemoteFtpHostResult.set(outcome(listing.code, listing.description));
        entry.outcome = listing.code == 0 ? QStringLiteral("0")
                                          : QString::number(listing.code) + QStringLiteral(": ") + listing.description;
        const QByteArray envelope = soap::writeEnvelope(message);
        entry.bytes = envelope.size();
        replyEnvelope(response, envelope);
    }

    // Answers with a streamed response, or throws before anything is answered.
    void download(const QByteArray &body, const ClientSession &client, httplib::Response &response,
                  RequestLog::Entry &entry, Clock::time_point start) {
        contract::DownloadFileFromFtpHost request;
        soap::readEnvelope(body, request);
        const contract::T_INFO_FTP &info = infoOf(request._P_INFO_FTP);
        entry.path = text(info.Directory);
        const FtpAccount account = accountOf(info);
        entry.account = account.displayName();
        const qint64 offset = info.Offset.isAssigned() ? info.Offset.get() : 0;
        if (offset < 0)
            throw FtpError(QStringLiteral("The download offset %1 is not a position in a file").arg(offset), 0);
        entry.offset = offset;
        std::shared_ptr<Download> transfer = service.openDownload(account, entry.path, client, offset);
        entry.path = transfer->remotePath();

        response.status = 200;
        response.set_chunked_content_provider(
            kContentType, [this, transfer, entry, start](std::size_t, httplib::DataSink &sink) mutable {
                stream(*transfer, sink, entry);
                entry.duration = since(start);
                log.write(entry);
                return entry.outcome == QLatin1String("0");
            });
    }

    // Writes the envelope around the file's base64 text. A transfer that breaks off ends the HTTP
    // response without its last chunk, so the client sees a broken answer rather than a short file.
    void stream(Download &transfer, httplib::DataSink &sink, RequestLog::Entry &entry) {
        contract::DownloadFileFromFtpHostResponse message;
        soap::StreamedBytesWriter writer(message, QStringLiteral("DownloadFileFromFtpHostResult"));
        const auto send = [&sink](const QByteArray &piece) {
            return piece.isEmpty() || sink.write(piece.constData(), std::size_t(piece.size()));
        };
        bool clientGone = !send(writer.head());
        try {
            if (!clientGone) {
                transfer.streamTo([&](const char *data, std::size_t size) {
                    entry.bytes += qint64(size);
                    clientGone = !send(writer.append(QByteArrayView(data, qsizetype(size))));
                    return !clientGone;
                });
            }
        } catch (const FtpError &error) {
            entry.outcome = clientGone ? QStringLiteral("client gone") : QStringLiteral("broken: ") + error.message();
            return;
        }
        if (clientGone || !send(writer.finish())) {
            entry.outcome = QStringLiteral("client gone");
            return;
        }
        sink.done();
        entry.outcome = QStringLiteral("0");
    }
};

SoapEndpoint::SoapEndpoint(FtpService &service, RequestLog &log, int threads)
    : d(std::make_unique<Private>(service, log)) {
    contract::registerFTPServiceManager();
    d->server.new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
    // SO_REUSEADDR (a restart may bind at once) but not the library's default SO_REUSEPORT, which
    // would let a second daemon share the port and take half of the requests, each daemon knowing
    // only its own clients' last listings. TCP_NODELAY, which accepted connections inherit: clients
    // keep their connection from call to call, and an answer written in pieces would otherwise wait
    // for the client's delayed ACK.
    d->server.set_socket_options([](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    d->server.set_payload_max_length(kMaxRequestBytes);
    d->server.set_keep_alive_max_count(kKeepAliveRequests);
    // Answers go out at once: on a kept-alive connection Nagle's algorithm holds a small answer
    // until the client's delayed acknowledgement, some 40 ms per call, most of a small file's copy.
    d->server.set_tcp_nodelay(true);
    d->server.Post(
        path, [this](const httplib::Request &request, httplib::Response &response) { d->handle(request, response); });
    // Whatever else arrives (another path, another method) is answered as SOAP too.
    d->server.set_error_handler([](const httplib::Request &request, httplib::Response &response) {
        if (response.status == 404 || response.status == 405)
            replyFault(response, QStringLiteral("s:Client"),
                       QStringLiteral("No service at %1 %2")
                           .arg(QString::fromStdString(request.method), QString::fromStdString(request.path)));
    });
}

SoapEndpoint::~SoapEndpoint() = default;

int SoapEndpoint::bind(const QString &address, int port) {
    const std::string host = address.toStdString();
    if (port == 0)
        return d->server.bind_to_any_port(host);
    return d->server.bind_to_port(host, port) ? port : -1;
}

void SoapEndpoint::serve() {
    d->server.listen_after_bind();
}

void SoapEndpoint::stop() {
    // Idle kept connections close at once, those answering once their answer is out.
    d->connectionsEnd.raise();
    d->server.stop();
}

} // namespace quenza::ftpservice
