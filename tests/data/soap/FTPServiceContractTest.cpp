/*
 * Pins down the XML form of the FTP service's messages and the registered description of its
 * interface. Messages are written to an envelope and either read back into a fresh object and
 * compared, or parsed as XML to check names, namespaces and order. The round trips alone would
 * miss a mistake made the same way in writing and reading, which is why the structure is checked
 * separately. The registry tests cover what the envelope does not show: which classes share an XML
 * type, and how the SOAPAction is put together.
 */
#include "XmlQuery.h"

#include "data/SFTPServiceManager.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/InterfaceRegistry.h"
#include "platform/soap/TypeRegistry.h"

#include <gtest/gtest.h>

using namespace SFTPServiceManager;
using namespace quenza::soap;
using namespace soaptest;
using namespace Qt::StringLiterals;

namespace {

// The values are picked for their edge cases. The password holds angle brackets, which must be
// escaped in XML, and the two proxy members hold a null string and an empty but non-null one.
template <typename Info> void fillInfo(Info &info) {
    info.Directory.set(u"/out/dir"_s);
    info.Host.set(u"ftp.example.org"_s);
    info.Password.set(u"s3cr<e>t"_s);
    info.Port.set(u"21"_s);
    info.Proxy.set(QString());
    info.ProxyPort.set(u""_s);
    info.Route.set(u"r"_s);
    info.User.set(u"nomina"_s);
}

// QString compares null and empty as equal, so the Proxy line accepts either form after reading.
// For ProxyPort the question is whether the member was seen at all, hence isAssigned().
template <typename Info> void expectSameInfo(const Info &read, const Info &written) {
    EXPECT_EQ(read.Directory.get(), written.Directory.get());
    EXPECT_EQ(read.Host.get(), written.Host.get());
    EXPECT_EQ(read.Password.get(), written.Password.get());
    EXPECT_EQ(read.Port.get(), written.Port.get());
    EXPECT_EQ(read.Proxy.get(), written.Proxy.get());
    EXPECT_TRUE(read.ProxyPort.isAssigned());
    EXPECT_EQ(read.Route.get(), written.Route.get());
    EXPECT_EQ(read.User.get(), written.User.get());
}

template <typename Outcome> std::unique_ptr<Outcome> outcome(qint32 code, const QString &text) {
    auto result = std::make_unique<Outcome>();
    result->CODIGO_SALIDA.set(code);
    result->DESCRIPCION_SALIDA.set(text);
    return result;
}

// A data contract is not a message, so it travels inside the request message that carries it.
template <typename Info> void roundTripInfo() {
    GetDirectoryRemoteFtpHost request;
    auto info = std::make_unique<T_INFO_FTP>();
    fillInfo(static_cast<Info &>(*info));
    request._P_INFO_FTP.set(std::move(info));
    GetDirectoryRemoteFtpHost read;
    readEnvelope(writeEnvelope(request), read);
    // Guards the dereference below. As this is a helper, a failure leaves only the helper and the
    // calling test goes on with its next step.
    ASSERT_TRUE(read._P_INFO_FTP.get());
    expectSameInfo<Info>(*read._P_INFO_FTP.get(), *request._P_INFO_FTP.get());
}

} // namespace

TEST(FTPServiceContract, EveryTypeSurvivesARoundTrip) {
    roundTripInfo<T_INFO_FTP>();
    roundTripInfo<T_INFO_FTP2>();

    DownloadFileFromFtpHost download;
    download._P_INFO_FTP.set(std::make_unique<T_INFO_FTP>());
    fillInfo(*download._P_INFO_FTP.get());
    DownloadFileFromFtpHost downloadRead;
    readEnvelope(writeEnvelope(download), downloadRead);
    ASSERT_TRUE(downloadRead._P_INFO_FTP.get());
    expectSameInfo(*downloadRead._P_INFO_FTP.get(), *download._P_INFO_FTP.get());

    GetDirectoryRemoteFtpHostResponse listing;
    // The listing is XML carried as a string, so it has to be escaped on writing. Otherwise its
    // tags would become child elements and the text would not come back unchanged.
    listing.GetDirectoryRemoteFtpHostResult.set(outcome<T_SALIDA>(0, u"<Listado><Item Name=\"a\"/></Listado>"_s));
    GetDirectoryRemoteFtpHostResponse listingRead;
    readEnvelope(writeEnvelope(listing), listingRead);
    ASSERT_TRUE(listingRead.GetDirectoryRemoteFtpHostResult.get());
    EXPECT_EQ(listingRead.GetDirectoryRemoteFtpHostResult.get()->CODIGO_SALIDA.get(), 0);
    EXPECT_EQ(listingRead.GetDirectoryRemoteFtpHostResult.get()->DESCRIPCION_SALIDA.get(),
              u"<Listado><Item Name=\"a\"/></Listado>"_s);

    IsServiceOnlineResponse online;
    // A negative code checks that the sign survives.
    online.IsServiceOnlineResult.set(outcome<T_SALIDA>(-7, u"detenido"_s));
    IsServiceOnlineResponse onlineRead;
    readEnvelope(writeEnvelope(online), onlineRead);
    ASSERT_TRUE(onlineRead.IsServiceOnlineResult.get());
    EXPECT_EQ(onlineRead.IsServiceOnlineResult.get()->CODIGO_SALIDA.get(), -7);
    EXPECT_EQ(onlineRead.IsServiceOnlineResult.get()->DESCRIPCION_SALIDA.get(), u"detenido"_s);

    DownloadFileFromFtpHostResponse bytes;
    // The length is given because the first byte is zero, and a constructor that looks for the
    // terminator would stop there with no data. It counts two control bytes, the seven letters of
    // "payroll" and one 0xff: 10 in all. Neither the zero nor the 0xff could travel as plain XML
    // text.
    bytes.DownloadFileFromFtpHostResult.set(QByteArray("\x00\x10payroll\xff", 10));
    DownloadFileFromFtpHostResponse bytesRead;
    readEnvelope(writeEnvelope(bytes), bytesRead);
    EXPECT_EQ(bytesRead.DownloadFileFromFtpHostResult.get(), bytes.DownloadFileFromFtpHostResult.get());

    // There is no member to compare in this request, so the test only asks that it can be written
    // and read without an exception.
    IsServiceOnline ping;
    IsServiceOnline pingRead;
    EXPECT_NO_THROW(readEnvelope(writeEnvelope(ping), pingRead));
}

TEST(FTPServiceContract, BaseAndDerivedTypesShareTheirXmlType) {
    const TypeRegistry &types = TypeRegistry::instance();
    for (const QString &name : {u"T_INFO_FTP"_s, u"T_SALIDA"_s}) {
        // Appending '2' gives the base class, so T_INFO_FTP2 is looked up beside T_INFO_FTP. Both
        // must yield the XML name without the digit: the C++ split between base and derived is not
        // visible in the message, and the XML name alone does not identify one class.
        const TypeInfo base = types.require(u"SFTPServiceManager::"_s + name + u'2');
        const TypeInfo derived = types.require(u"SFTPServiceManager::"_s + name);
        EXPECT_EQ(base.xmlName, name);
        EXPECT_EQ(derived.xmlName, name);
        EXPECT_EQ(base.xmlNamespace, u"http://schemas.datacontract.org/2004/07/FTPServiceManager.Common"_s);
        EXPECT_EQ(derived.xmlNamespace, base.xmlNamespace);
    }
}

TEST(FTPServiceContract, RequestCarriesTheInfoInTheDataContractNamespaceInOrder) {
    GetDirectoryRemoteFtpHost request;
    request._P_INFO_FTP.set(std::make_unique<T_INFO_FTP>());
    fillInfo(*request._P_INFO_FTP.get());
    QDomDocument document;
    const QDomElement body = envelopeBody(writeEnvelope(request), document);
    EXPECT_EQ(body.namespaceURI(), u"http://tempuri.org/"_s);
    EXPECT_EQ(body.localName(), u"GetDirectoryRemoteFtpHost"_s);
    // The element takes the namespace of the message that holds it, while its members take that of
    // the data contract. Mixing up the two would still look right to a check on local names only.
    const QDomElement info = childElement(body, u"_P_INFO_FTP"_s);
    EXPECT_EQ(info.namespaceURI(), u"http://tempuri.org/"_s);
    // The order is alphabetical, as .NET's data contract serializer writes and expects it. A
    // member out of place can be skipped by such a reader without an error.
    EXPECT_EQ(childNames(info), (QStringList{u"Directory"_s, u"Host"_s, u"Password"_s, u"Port"_s, u"Proxy"_s,
                                             u"ProxyPort"_s, u"Route"_s, u"User"_s}));
    // The name list above has already shown eight children, so this loop cannot pass by finding
    // none.
    for (QDomElement member = info.firstChildElement(); !member.isNull(); member = member.nextSiblingElement())
        EXPECT_EQ(member.namespaceURI(), dataContractNamespace) << member.localName().toStdString();
}

TEST(FTPServiceContract, ResponseOutcomeMembersAreInTheDataContractNamespace) {
    IsServiceOnlineResponse response;
    response.IsServiceOnlineResult.set(outcome<T_SALIDA>(0, u"ok"_s));
    QDomDocument document;
    const QDomElement body = envelopeBody(writeEnvelope(response), document);
    EXPECT_EQ(body.localName(), u"IsServiceOnlineResponse"_s);
    const QDomElement result = childElement(body, u"IsServiceOnlineResult"_s);
    EXPECT_EQ(result.namespaceURI(), u"http://tempuri.org/"_s);
    EXPECT_EQ(childNames(result), (QStringList{u"CODIGO_SALIDA"_s, u"DESCRIPCION_SALIDA"_s}));
    EXPECT_EQ(childElement(result, u"CODIGO_SALIDA"_s).namespaceURI(), dataContractNamespace);
    // Zero is the success code and must be written out, not dropped as a default value.
    EXPECT_EQ(childElement(result, u"CODIGO_SALIDA"_s).text(), u"0"_s);
}

TEST(FTPServiceContract, SoapActionIsNamespaceThenInterfaceThenOperation) {
    // If a second registration added its operations again, the list compared below would hold six
    // names instead of three.
    registerFTPServiceManager(); // again: no effect
    const InterfaceInfo contract = InterfaceRegistry::instance().require(u"IFTPServiceManager"_s);
    EXPECT_EQ(contract.identifier, u"{5105C9E3-18B6-8910-687A-E0E507E8C8D1}"_s);
    QStringList operations;
    for (const OperationInfo &operation : contract.operations)
        operations << operation.name;
    // The expected order is not alphabetical, so a registry that sorted its operations would fail
    // here.
    EXPECT_EQ(operations,
              (QStringList{u"GetDirectoryRemoteFtpHost"_s, u"DownloadFileFromFtpHost"_s, u"IsServiceOnline"_s}));
    EXPECT_EQ(contract.soapAction(u"IsServiceOnline"_s), u"http://tempuri.org/IFTPServiceManager/IsServiceOnline"_s);
}
