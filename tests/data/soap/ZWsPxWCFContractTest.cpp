/*
 * Checks the envelopes and the registered operations of a second SOAP interface. Requests are
 * written and examined as XML to see which members appear and how untyped values are labelled,
 * while responses are written and read back to compare values. The registry test fixes the order
 * of the operations and the SOAPAction.
 */
#include "XmlQuery.h"

#include "data/SZWsPxWCFService.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/InterfaceRegistry.h"
#include "platform/soap/XmlNames.h"

#include <gtest/gtest.h>

using namespace SZWsPxWCFService;
using namespace quenza::soap;
using namespace soaptest;
using namespace Qt::StringLiterals;

TEST(ZWsPxWCFContract, UnassignedMembersAreLeftOutAndAnAssignedZeroIsSent) {
    AS_GetRecords request;
    // Only this member is assigned. Being assigned is what decides whether it is written, not its
    // value, so 0 is sent and the others are absent.
    request.Count.set(0);
    QDomDocument document;
    const QDomElement body = envelopeBody(writeEnvelope(request), document);
    EXPECT_EQ(body.localName(), u"AS_GetRecords"_s);
    EXPECT_EQ(body.namespaceURI(), serviceNamespace());
    EXPECT_EQ(childNames(body), QStringList{u"Count"_s});
    EXPECT_EQ(childElement(body, u"Count"_s).text(), u"0"_s);
}

TEST(ZWsPxWCFContract, GenericDataInItemsCarryTheirOwnSchemaTypes) {
    Generic request;
    // A list of mixed values has no common type, so each item must state its own for the reader to
    // restore it.
    request.pDataIN.set({u"GN_EMPRE"_s, 42});
    QDomDocument document;
    const QDomElement items = childElement(envelopeBody(writeEnvelope(request), document), u"pDataIN"_s);
    ASSERT_EQ(childNames(items), (QStringList{u"anyType"_s, u"anyType"_s}));
    const QDomElement text = items.firstChildElement();
    const QDomElement number = text.nextSiblingElement();
    EXPECT_EQ(text.namespaceURI(), ns::serializationArrays);
    // The type is a prefixed name such as xsd:string. Taking the part after the colon keeps the
    // test independent of the prefix the writer picks.
    EXPECT_EQ(text.attributeNS(ns::schemaInstance, u"type"_s).section(u':', 1), u"string"_s);
    EXPECT_EQ(text.text(), u"GN_EMPRE"_s);
    EXPECT_EQ(number.attributeNS(ns::schemaInstance, u"type"_s).section(u':', 1), u"int"_s);
    EXPECT_EQ(number.text(), u"42"_s);
}

TEST(ZWsPxWCFContract, SoapActionIsTheNamespaceThenInterfaceThenOperation) {
    const InterfaceInfo contract = InterfaceRegistry::instance().require(u"IZWsPxWCF"_s);
    EXPECT_EQ(contract.soapAction(u"AS_GetRecords"_s), serviceNamespace() + u"/IZWsPxWCF/AS_GetRecords"_s);
    // An ASSERT, so that first(), last() and at(7), the eighth operation, are reached only with a
    // list long enough.
    ASSERT_EQ(contract.operations.size(), 15);
    EXPECT_EQ(contract.operations.first().name, u"AS_ApplyUpdates"_s);
    EXPECT_EQ(contract.operations.last().name, u"EjecutarSQL"_s);
    EXPECT_EQ(contract.operations.at(7).responseClass, u"SZWsPxWCFService::ProgramLoginResponse"_s);
}

TEST(ZWsPxWCFContract, ResponsesSurviveARoundTrip) {
    ProgramLoginResponse login;
    login.ProgramLoginResult.set(1);
    // Mixes a string, a 64-bit integer and a nested list holding a bool, so reading back has to
    // work at both levels.
    login.pDataOUT.set({u"ZVaZeduv"_s, QVariant::fromValue<qint64>(7), QVariantList{true}});
    login.pStError.set(u"sin error"_s);
    ProgramLoginResponse loginRead;
    readEnvelope(writeEnvelope(login), loginRead);
    EXPECT_EQ(loginRead.ProgramLoginResult.get(), 1);
    EXPECT_EQ(loginRead.pDataOUT.get(), login.pDataOUT.get());
    EXPECT_EQ(loginRead.pStError.get(), u"sin error"_s);

    BuscarFechaServidorResponse date;
    // Given in UTC so that the instant does not depend on the time zone of the machine running the
    // test.
    const QDateTime when(QDate(2026, 12, 22), QTime(18, 40), Qt::UTC);
    date.BuscarFechaServidorResult.set(when);
    BuscarFechaServidorResponse dateRead;
    readEnvelope(writeEnvelope(date), dateRead);
    EXPECT_EQ(dateRead.BuscarFechaServidorResult.get(), when);
}
