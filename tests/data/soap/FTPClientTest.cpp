/*
 * Checks the FTP client's calls and its stored outcome against an HTTP service inside the test
 * process. ScriptedService reads the operation from the request body and answers with an envelope
 * built by the same SOAP classes the client uses; the tests then look at what the client returned,
 * what SALIDA() holds and what request arrived. The outcome codes tell the cases apart: 0 for
 * success, -1 when a check or listing cannot be carried out, 1 when a download fails. SALIDA()
 * keeps its value between calls, so the order of calls within a test matters.
 */
#include "FakeFtpService.h"
#include "XmlQuery.h"

#include "data/FTPClientLibrary.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/StreamedBase64.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace SFTPServiceManager;
using namespace quenza::soap;
using namespace soaptest;
using namespace Qt::StringLiterals;

namespace {

void reply(httplib::Response &response, const QByteArray &envelope, int status = 200) {
    response.status = status;
    response.set_content(envelope.toStdString(), "text/xml; charset=utf-8");
}

// Wraps the same outcome in the response type that belongs to the operation, since each response
// names its result member differently. Any operation other than IsServiceOnline gets the listing
// response, so callers must not pass the download operation here.
QByteArray outcomeEnvelope(const QString &operation, qint32 code, const QString &text) {
    auto result = std::make_unique<T_SALIDA>();
    result->CODIGO_SALIDA.set(code);
    result->DESCRIPCION_SALIDA.set(text);
    if (operation == u"IsServiceOnline") {
        IsServiceOnlineResponse response;
        response.IsServiceOnlineResult.set(std::move(result));
        return writeEnvelope(response);
    }
    GetDirectoryRemoteFtpHostResponse response;
    response.GetDirectoryRemoteFtpHostResult.set(std::move(result));
    return writeEnvelope(response);
}

QByteArray bytesEnvelope(const QByteArray &bytes) {
    DownloadFileFromFtpHostResponse response;
    response.DownloadFileFromFtpHostResult.set(bytes);
    return writeEnvelope(response);
}

// A service whose answers the test can switch between calls: listing "<Listado/>", downloads of
// `file` unless `failDownloads`, then a fault with the FTP server's complaint.
struct ScriptedService {
    // The server thread reads this without a lock, so it must not change while a request can be
    // running. The tests only read it.
    QByteArray file = "contenido de la nómina";
    // Atomic because the test thread sets it while the handler reads it on a server thread.
    std::atomic<bool> failDownloads = false;
    // Declared last on purpose: the server starts accepting requests as soon as it is built, and
    // its handler reads the two members above. In this place they exist before it starts and
    // outlive it when it stops.
    FakeFtpService service{[this](const FakeFtpService::Request &request, httplib::Response &response) {
        const QString operation = peekBody(request.body).name;
        if (operation == u"IsServiceOnline")
            reply(response, outcomeEnvelope(operation, 0, u"En línea"_s));
        else if (operation == u"GetDirectoryRemoteFtpHost")
            reply(response, outcomeEnvelope(operation, 0, u"<Listado/>"_s));
        else if (failDownloads)
            reply(response, writeFaultEnvelope(u"s:Server"_s, u"550 No such file"_s), 500);
        else
            reply(response, bytesEnvelope(file));
    }};
};

void configure(TFTPClientCustomObject &client, const QString &url) {
    client.URL = url;
    client.Host = u"ftp.example.org"_s;
    client.Port = u"21"_s;
    client.User = u"nomina"_s;
    client.Password = u"clave"_s;
    client.Directory = u"/salida/archivo.txt"_s;
}

// Takes a port that was just in use and is now closed, so a connection is refused at once instead
// of waiting for a timeout. The inner block matters: the server's destructor has to run before the
// address is handed out.
QString stoppedServiceUrl() {
    int port = 0;
    {
        FakeFtpService gone([](const FakeFtpService::Request &, httplib::Response &) {});
        port = gone.port();
    }
    return u"http://127.0.0.1:%1/SFTPServiceManager.svc"_s.arg(port);
}

} // namespace

TEST(FTPClient, StartsWithAnEmptySuccessOutcome) {
    TFTPClientCustomObject client;
    EXPECT_EQ(client.SALIDA().CODIGO_SALIDA.get(), 0);
    EXPECT_TRUE(client.SALIDA().DESCRIPCION_SALIDA.get().isEmpty());
}

TEST(FTPClient, OnlineCheckAndListingCopyTheServicesOutcome) {
    ScriptedService scripted;
    TFTPClientCustomObject client;
    configure(client, scripted.service.url());
    EXPECT_EQ(client.IsServiceOnline().CODIGO_SALIDA.get(), 0);
    // A new client already holds code 0, so it is this text that proves the service's answer was
    // copied.
    EXPECT_EQ(client.SALIDA().DESCRIPCION_SALIDA.get(), u"En línea"_s);
    // The quotes are part of the header value: SOAP 1.1 sends the action as a quoted string.
    EXPECT_EQ(scripted.service.lastRequest().soapAction, "\"http://tempuri.org/IFTPServiceManager/IsServiceOnline\"");

    const T_SALIDA &listing = client.GetDirectoryRemoteFtpHost();
    // The call returns a reference to the client's own outcome, not a separate result. A caller
    // who keeps it will see it change with a later call that stores an outcome.
    EXPECT_EQ(&listing, &client.SALIDA());
    EXPECT_EQ(listing.CODIGO_SALIDA.get(), 0);
    EXPECT_EQ(listing.DESCRIPCION_SALIDA.get(), u"<Listado/>"_s);
}

TEST(FTPClient, StoppedServiceLeavesMinusOneAndTheTransportsText) {
    TFTPClientCustomObject client;
    configure(client, stoppedServiceUrl());
    client.IsServiceOnline();
    EXPECT_EQ(client.SALIDA().CODIGO_SALIDA.get(), -1);
    EXPECT_TRUE(client.SALIDA().DESCRIPCION_SALIDA.get().contains(u"Couldn't connect to server"_s))
        << client.SALIDA().DESCRIPCION_SALIDA.get().toStdString();
    client.GetDirectoryRemoteFtpHost();
    EXPECT_EQ(client.SALIDA().CODIGO_SALIDA.get(), -1);
}

TEST(FTPClient, EmptyUrlCallsTheDefaultAddress) {
    ScriptedService scripted;
    // Must be set before the client is used, because the default address takes its port from here.
    // After the variable is removed the same function gives port 57132, which shows that the value
    // is looked up again and not remembered from the first call.
    qputenv("QUENZA_FTPSERVICE_PORT", QByteArray::number(scripted.service.port()));
    TFTPClientCustomObject client;
    EXPECT_EQ(TFTPClientCustomObject::defaultURL(), scripted.service.url());
    EXPECT_EQ(client.IsServiceOnline().CODIGO_SALIDA.get(), 0);
    EXPECT_EQ(scripted.service.lastRequest().path, "/SFTPServiceManager.svc");
    qunsetenv("QUENZA_FTPSERVICE_PORT");
    EXPECT_EQ(TFTPClientCustomObject::defaultURL(), u"http://127.0.0.1:57132/SFTPServiceManager.svc"_s);
}

TEST(FTPClient, RequestAlwaysCarriesAllEightMembers) {
    ScriptedService scripted;
    TFTPClientCustomObject client;
    configure(client, scripted.service.url()); // Route, Proxy, ProxyPort left empty
    client.GetDirectoryRemoteFtpHost();
    QDomDocument document;
    const QDomElement info =
        childElement(envelopeBody(scripted.service.lastRequest().body, document), u"_P_INFO_FTP"_s);
    EXPECT_EQ(childNames(info), (QStringList{u"Directory"_s, u"Host"_s, u"Password"_s, u"Port"_s, u"Proxy"_s,
                                             u"ProxyPort"_s, u"Route"_s, u"User"_s}));
    for (const QString &empty : {u"Route"_s, u"Proxy"_s, u"ProxyPort"_s}) {
        // A missing element would also have empty text and no nil mark, so these checks rely on
        // the name list above to prove that the three elements are there. Together they require an
        // empty element, neither left out nor nil.
        EXPECT_TRUE(childElement(info, empty).text().isEmpty()) << empty.toStdString();
        EXPECT_FALSE(isNil(childElement(info, empty))) << empty.toStdString();
    }
    EXPECT_EQ(childElement(info, u"Password"_s).text(), u"clave"_s);
}

TEST(FTPClient, FailedDownloadLeavesCodeOneUntilAnotherFailureOrCheck) {
    ScriptedService scripted;
    TFTPClientCustomObject client;
    configure(client, scripted.service.url());
    // Sets a known 0 first, so the 1 below can come only from the failed download.
    client.GetDirectoryRemoteFtpHost();
    ASSERT_EQ(client.SALIDA().CODIGO_SALIDA.get(), 0);

    scripted.failDownloads = true;
    EXPECT_TRUE(client.DownloadFileFromFtpHost().isEmpty());
    EXPECT_EQ(client.SALIDA().CODIGO_SALIDA.get(), 1);
    EXPECT_EQ(client.SALIDA().DESCRIPCION_SALIDA.get(), u"550 No such file"_s);

    scripted.failDownloads = false;
    EXPECT_EQ(client.DownloadFileFromFtpHost(), scripted.file);
    // The returned bytes are the sign of success here. A caller that reads the code after a good
    // download may still see the 1 of an earlier failure.
    EXPECT_EQ(client.SALIDA().CODIGO_SALIDA.get(), 1) << "a successful download leaves the outcome alone";
}

TEST(FTPClient, DownloadToFileReplacesTheFileOnlyWhenAllArrived) {
    ScriptedService scripted;
    TFTPClientCustomObject client;
    configure(client, scripted.service.url());
    const QString path = QDir(quenza::test::privateRoot()).filePath(u"archivo.txt"_s);

    ASSERT_TRUE(client.DownloadFileFromFtpHostToFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), scripted.file);
    file.close();

    scripted.failDownloads = true;
    // The fault arrives when the target already holds a complete file, so this shows that the old
    // content is neither emptied nor overwritten by the fault's text.
    EXPECT_FALSE(client.DownloadFileFromFtpHostToFile(path));
    EXPECT_EQ(client.SALIDA().CODIGO_SALIDA.get(), 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), scripted.file) << "the earlier file is kept";

    EXPECT_FALSE(client.DownloadFileFromFtpHostToFile(QDir(quenza::test::privateRoot()).filePath(u"no/such/dir/x"_s)));
    EXPECT_EQ(client.SALIDA().CODIGO_SALIDA.get(), 1);
}

TEST(FTPClient, PasswordIsNotSentInTheClearToAnotherHost) {
    // The same refusal is reported with a different code by each method: -1 from the listing, 1
    // from the download. Both carry the reason in the outcome text.
    const struct {
        const char *name;
        std::function<qint32(TFTPClientCustomObject &)> call;
        qint32 code;
    } cases[] = {
        {"listing", [](TFTPClientCustomObject &c) { return c.GetDirectoryRemoteFtpHost().CODIGO_SALIDA.get(); }, -1},
        {"download",
         [](TFTPClientCustomObject &c) {
             c.DownloadFileFromFtpHost();
             return c.SALIDA().CODIGO_SALIDA.get();
         },
         1},
    };
    for (const auto &c : cases) {
        // 192.0.2.0/24 is reserved for documentation: nothing may be sent there.
        TFTPClientCustomObject client;
        configure(client, u"http://192.0.2.10:57132/SFTPServiceManager.svc"_s);
        EXPECT_EQ(c.call(client), c.code) << c.name;
        // A plain connection failure would give the same codes, so the mention of HTTPS is what
        // shows that the call was refused because of its address. The other tests use plain HTTP
        // too, but on the loopback address, where it is accepted.
        EXPECT_TRUE(client.SALIDA().DESCRIPCION_SALIDA.get().contains(u"HTTPS"_s)) << c.name;
    }
}
