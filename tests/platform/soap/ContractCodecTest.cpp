/*
 * Checks how contract objects become SOAP 1.1 envelopes and how envelopes are read back into them.
 * The tests of the writer parse its output with QDomDocument, so a mistake shared by writer and
 * reader cannot hide; the round trip then runs the two against each other. Hand-written envelopes
 * give the reader other layouts, and broken ones must raise errors that name the cause. The writer
 * finds contract types in a registry shared by the whole process, so the fixture fills it first.
 */
#include "TestContracts.h"

#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/InterfaceRegistry.h"
#include "platform/soap/SoapFault.h"
#include "platform/soap/TypeRegistry.h"
#include "platform/soap/XmlNames.h"

#include <QDomDocument>

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::soap;
using namespace soaptest;
using namespace Qt::StringLiterals;

namespace {

class ContractCodec : public ::testing::Test {
protected:
    // Runs before each test of the fixture; repeating it is harmless, because a name that is
    // already registered keeps its first entry.
    void SetUp() override { registerTestContracts(); }
};

// Returns the operation element, the first child of Body. The true argument turns on namespace
// processing, without which localName() and namespaceURI() give nothing. Body must be the
// envelope's first child, so output with a Header would fail here.
QDomElement bodyOf(const QByteArray &envelope, QDomDocument &document) {
    EXPECT_TRUE(document.setContent(envelope, true)) << envelope.constData();
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.namespaceURI(), ns::envelope);
    EXPECT_EQ(root.localName(), u"Envelope"_s);
    const QDomElement body = root.firstChildElement();
    EXPECT_EQ(body.localName(), u"Body"_s);
    return body.firstChildElement();
}

// Looks at direct children only and ignores their namespace. A missing child gives a null element
// whose text is empty, so an empty text alone does not prove that the element was written.
QDomElement child(const QDomElement &parent, const QString &name) {
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.localName() == name)
            return e;
    }
    return {};
}

QStringList childNames(const QDomElement &parent) {
    QStringList names;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.localName();
    return names;
}

} // namespace

TEST_F(ContractCodec, OnlyAssignedMembersAreWrittenInTableOrderAndZeroCounts) {
    Everything message;
    // Set in the reverse of table order, yet the elements must come out as Text, Int, Hue. Int is
    // written although it is 0, because assignment decides, not the value.
    message.Hue.set(Colour::Blue);
    message.Int.set(0);
    message.Text.set(QString());

    QDomDocument document;
    const QDomElement body = bodyOf(writeEnvelope(message), document);
    EXPECT_EQ(body.namespaceURI(), serviceNs);
    EXPECT_EQ(body.localName(), u"Everything"_s);
    EXPECT_EQ(childNames(body), (QStringList{u"Text"_s, u"Int"_s, u"Hue"_s}));
    EXPECT_EQ(child(body, u"Int"_s).text(), u"0"_s);
    EXPECT_EQ(child(body, u"Hue"_s).text(), u"Blue"_s);
    EXPECT_TRUE(child(body, u"Text"_s).text().isEmpty());
    // Text is nillable, but a null QString still goes out as an empty element and not as xsi:nil.
    EXPECT_FALSE(child(body, u"Text"_s).hasAttributeNS(ns::schemaInstance, u"nil"_s));
}

TEST_F(ContractCodec, MemberElementsTakeTheNamespaceTheirFormGives) {
    Everything message;
    auto nested = std::make_unique<Inner>();
    nested->Code.set(7);
    message.Nested.set(std::move(nested));
    auto loose = std::make_unique<Inner>();
    loose->Code.set(8);
    message.Loose.set(std::move(loose));
    message.Maybe.set(nullptr);
    message.Items.set({u"a"_s, 2});

    const QByteArray envelope = writeEnvelope(message);
    QDomDocument document;
    const QDomElement body = bodyOf(envelope, document);
    // Nested takes the namespace of its type Inner, while Loose is unqualified and has none. The
    // form touches only the member's own element: Code inside is in the types namespace both
    // times.
    const QDomElement nestedElement = child(body, u"Nested"_s);
    EXPECT_EQ(nestedElement.namespaceURI(), typesNs);
    EXPECT_EQ(child(nestedElement, u"Code"_s).namespaceURI(), typesNs);
    const QDomElement looseElement = child(body, u"Loose"_s);
    EXPECT_TRUE(looseElement.namespaceURI().isEmpty());
    EXPECT_EQ(child(looseElement, u"Code"_s).namespaceURI(), typesNs);
    EXPECT_EQ(child(body, u"Maybe"_s).attributeNS(ns::schemaInstance, u"nil"_s), u"true"_s);

    const QDomElement items = child(body, u"Items"_s);
    EXPECT_EQ(items.namespaceURI(), serviceNs);
    EXPECT_EQ(childNames(items), (QStringList{u"anyType"_s, u"anyType"_s}));
    const QDomElement first = items.firstChildElement();
    EXPECT_EQ(first.namespaceURI(), ns::serializationArrays);
    // The xsi:type value is a qualified name whose prefix is declared in scope.
    const QString type = first.attributeNS(ns::schemaInstance, u"type"_s);
    ASSERT_TRUE(type.contains(u':'));
    EXPECT_EQ(type.section(u':', 1), u"string"_s);
    // A DOM parser does not resolve prefixes inside attribute values, so the declaration is sought
    // in the raw bytes. For a value p:string the prefix is p, and xmlns:p with the XML Schema
    // namespace must occur.
    const QByteArray declaration = "xmlns:" + type.section(u':', 0, 0).toUtf8() + "=\"" + ns::schema.toUtf8() + '"';
    EXPECT_TRUE(envelope.contains(declaration));
    EXPECT_EQ(items.lastChildElement().attributeNS(ns::schemaInstance, u"type"_s).section(u':', 1), u"int"_s);
}

TEST_F(ContractCodec, MissingNestedObjectOfNonNillableMemberIsRefused) {
    Everything message;
    // Setting null still counts as an assignment, so the member cannot simply be left out. Nested
    // is not nillable, so xsi:nil is no way out either, as it is for Maybe.
    message.Nested.set(nullptr);
    EXPECT_THROW(writeEnvelope(message), ConversionError);
}

TEST_F(ContractCodec, EveryMemberKindSurvivesARoundTrip) {
    const QDateTime when(QDate(2026, 12, 22), QTime(17, 5, 26, 123), Qt::UTC);
    // The items differ in type, so the reader has to restore each from what the envelope declares.
    // 1 << 40 lies outside 32 bits, and the byte array holds 0 and 255.
    const QVariantList items{u"text"_s,
                             QVariant::fromValue<qint16>(-3),
                             42,
                             QVariant::fromValue<qint64>(1LL << 40),
                             2.5,
                             true,
                             when,
                             QByteArray("\x00\x01\xff", 3),
                             variant::null(),
                             QVariantList{1, u"deep"_s}};
    Everything message;
    message.Text.set(u"ñandú <&> \"x\""_s);
    // The smallest int, written as a subtraction because the literal 2147483648 does not fit an
    // int and the minus sign applies only after it.
    message.Int.set(-2147483647 - 1);
    // This is 2^53 + 1, the first whole number a double cannot hold: a detour through double would
    // give 9007199254740992.
    message.Long.set(9007199254740993LL);
    message.When.set(when);
    message.Any.set(QByteArray("packet"));
    message.Items.set(items);
    message.Bytes.set(QByteArray(1000, 'z'));
    message.Hue.set(Colour::Green);
    auto nested = std::make_unique<Inner>();
    nested->Code.set(5);
    nested->Text.set(u"inner"_s);
    message.Nested.set(std::move(nested));

    Everything copy;
    readEnvelope(writeEnvelope(message), copy);
    EXPECT_EQ(copy.Text.get(), message.Text.get());
    EXPECT_EQ(copy.Int.get(), message.Int.get());
    EXPECT_EQ(copy.Long.get(), message.Long.get());
    EXPECT_EQ(copy.When.get(), when);
    EXPECT_EQ(copy.Any.get(), QVariant(QByteArray("packet")));
    ASSERT_EQ(copy.Items.get().size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The type is compared too, because QVariant treats equal numbers of different types as
        // equal: a qint16 -3 read back as int -3 would pass the value check alone.
        EXPECT_EQ(copy.Items.get().at(i).typeId(), items.at(i).typeId()) << "item " << i;
        EXPECT_EQ(copy.Items.get().at(i), items.at(i)) << "item " << i;
    }
    EXPECT_EQ(copy.Bytes.get(), message.Bytes.get());
    EXPECT_EQ(copy.Hue.get(), Colour::Green);
    ASSERT_TRUE(copy.Nested.get());
    EXPECT_EQ(copy.Nested.get()->Code.get(), 5);
    EXPECT_EQ(copy.Nested.get()->Text.get(), u"inner"_s);
    EXPECT_FALSE(copy.Loose.isAssigned());
    EXPECT_FALSE(copy.Maybe.isAssigned());
}

// The envelope declares prefixes at several depths and has a header and the unknown element
// Future. In Nested, Text stands before Code although the table lists Code first, so the reader
// cannot count on table order.
TEST_F(ContractCodec, ReaderResolvesThePeersPrefixesAndSkipsUnknownElements) {
    const QByteArray envelope = R"(<?xml version="1.0" encoding="utf-8"?>
<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/">
  <env:Header><x:Trace xmlns:x="urn:other">1</x:Trace></env:Header>
  <env:Body>
    <Everything xmlns="urn:test:service" xmlns:q="http://www.w3.org/2001/XMLSchema"
                xmlns:inst="http://www.w3.org/2001/XMLSchema-instance">
      <Future>ignored</Future>
      <Any inst:type="q:int">12</Any>
      <Items xmlns:arr="http://schemas.microsoft.com/2003/10/Serialization/Arrays">
        <arr:anyType inst:type="arr:ArrayOfanyType"><arr:anyType inst:type="q:boolean">1</arr:anyType></arr:anyType>
        <arr:anyType inst:nil="true"/>
        <arr:anyType>plain</arr:anyType>
      </Items>
      <Nested xmlns="urn:test:types"><Text inst:nil="true"/><Code> 3 </Code></Nested>
    </Everything>
  </env:Body>
</env:Envelope>)";
    Everything message;
    // The added line break follows the root element, where XML allows white space; it must not
    // count as broken content.
    readEnvelope(envelope + "\n", message);
    EXPECT_EQ(message.Any.get(), QVariant(12));
    ASSERT_EQ(message.Items.get().size(), 3);
    // The inner array is recognised by its declared type ArrayOfanyType, and 1 is a valid spelling
    // of true. The third item declares no type and is kept as a string.
    EXPECT_EQ(message.Items.get().at(0), QVariant(QVariantList{true}));
    EXPECT_TRUE(variant::isNull(message.Items.get().at(1)));
    EXPECT_EQ(message.Items.get().at(2), QVariant(u"plain"_s));
    ASSERT_TRUE(message.Nested.get());
    EXPECT_EQ(message.Nested.get()->Code.get(), 3);
    // An element with xsi:nil counts as assigned, unlike one that is absent, as Int is here.
    EXPECT_TRUE(message.Nested.get()->Text.isAssigned());
    EXPECT_FALSE(message.Int.isAssigned());
}

TEST_F(ContractCodec, BadMessagesRaiseErrorsThatSayWhere) {
    const struct {
        const char *name;
        QByteArray envelope;
        QString expected;
    } cases[] = {
        {"not xml", "<s:Envelope", u"Bad SOAP message"_s},
        {"no envelope", "<Other/>", u"no SOAP 1.1 envelope"_s},
        {"wrong body element",
         R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><Other xmlns="urn:x"/></s:Body></s:Envelope>)",
         u"{urn:x}Other"_s},
        {"bad int",
         R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><Everything xmlns="urn:test:service"><Int>12a</Int></Everything></s:Body></s:Envelope>)",
         u"\"12a\" is not an int"_s},
        {"bad base64",
         R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><Everything xmlns="urn:test:service"><Bytes>!!</Bytes></Everything></s:Body></s:Envelope>)",
         u"not base64"_s},
        // The message names the declared type after the reader has moved past the element.
        {"anyType value that is not of its declared type",
         R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><Everything xmlns="urn:test:service" xmlns:i="http://www.w3.org/2001/XMLSchema-instance" xmlns:x="http://www.w3.org/2001/XMLSchema"><Any i:type="x:int">z</Any></Everything></s:Body></s:Envelope>)",
         u"\"z\" is not a value of type x:int"_s},
        {"array item that is not of its declared type",
         R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><Everything xmlns="urn:test:service" xmlns:i="http://www.w3.org/2001/XMLSchema-instance" xmlns:x="http://www.w3.org/2001/XMLSchema"><Items><anyType i:type="x:dateTime">mañana</anyType></Items></Everything></s:Body></s:Envelope>)",
         u"is not a value of type x:dateTime"_s},
        {"unknown enumeration",
         R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><Everything xmlns="urn:test:service"><Hue>Pink</Hue></Everything></s:Body></s:Envelope>)",
         u"\"Pink\" is no value"_s},
    };
    // ADD_FAILURE lets the remaining cases run. Handlers are tried in order, so SoapFault stands
    // before Error to tell a peer's fault from a message that could not be read.
    for (const auto &c : cases) {
        Everything message;
        try {
            readEnvelope(c.envelope, message);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const SoapFault &) {
            ADD_FAILURE() << c.name << ": read as a fault";
        } catch (const Error &error) {
            EXPECT_TRUE(error.message().contains(c.expected)) << c.name << ": " << error.what();
        }
    }
}

TEST_F(ContractCodec, FaultBodyRaisesSoapFaultWithItsCodeAndString) {
    Everything message;
    try {
        readEnvelope(writeFaultEnvelope(u"s:Client"_s, u"No such operation"_s), message);
        FAIL() << "no fault raised";
    } catch (const SoapFault &fault) {
        EXPECT_EQ(fault.faultCode(), u"s:Client"_s);
        EXPECT_EQ(fault.message(), u"No such operation"_s);
    }
}

TEST_F(ContractCodec, PeekBodyNamesTheOperation) {
    Everything message;
    // peekBody needs only the bytes and no contract object, so the operation can be known before
    // its type is chosen.
    const BodyElement body = peekBody(writeEnvelope(message));
    EXPECT_EQ(body.namespaceUri, serviceNs);
    EXPECT_EQ(body.name, u"Everything"_s);
}

TEST_F(ContractCodec, UnregisteredTypeIsReportedByName) {
    class Stray final : public DataContract {
    public:
        const ContractType &contractType() const override {
            // The type has no members, so the error cannot come from writing one; it has to come
            // from the unregistered name.
            static const ContractType type{u"soaptest::Stray"_s, {}};
            return type;
        }
    };
    try {
        writeEnvelope(Stray());
        FAIL() << "no error";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(u"soaptest::Stray"_s)) << error.what();
    }
}

TEST(SoapRegistries, RegisteringAgainChangesNothing) {
    TypeRegistry &types = TypeRegistry::instance();
    // The first registration must find its name free, so soaptest::Once and IOnce have to stay
    // unused by other tests in the process.
    EXPECT_TRUE(types.registerType({u"soaptest::Once"_s, u"Once"_s, u"urn:first"_s, false}));
    EXPECT_FALSE(types.registerType({u"soaptest::Once"_s, u"Twice"_s, u"urn:second"_s, false}));
    EXPECT_EQ(types.require(u"soaptest::Once"_s).xmlNamespace, u"urn:first"_s);

    InterfaceInfo first;
    first.name = u"IOnce"_s;
    first.soapActionPattern = u"urn:a/IOnce/%operationName%"_s;
    InterfaceInfo second = first;
    second.soapActionPattern = u"urn:b/%operationName%"_s;
    EXPECT_TRUE(InterfaceRegistry::instance().registerInterface(first));
    EXPECT_FALSE(InterfaceRegistry::instance().registerInterface(second));
    // %operationName% is replaced by Run in the first pattern. Had the second registration won,
    // the result would be urn:b/Run.
    EXPECT_EQ(InterfaceRegistry::instance().require(u"IOnce"_s).soapAction(u"Run"_s), u"urn:a/IOnce/Run"_s);
    EXPECT_THROW(InterfaceRegistry::instance().require(u"INever"_s), Error);
}
