/*
 * Checks how the document storage contracts turn into XML and back, and what the interface
 * registry records about the two services' operations. The writing tests fill a contract,
 * serialise it to bytes and inspect the parsed DOM, while the round trip feeds the same kind of
 * bytes to the contract reader. Nothing is sent over a network. A member counts as present once it
 * has been assigned, whatever its value, and several tests rest on that rule.
 */
#include "data/SHTTPRIOServiceManager.h"
#include "data/SMTOMServiceManager.h"
#include "platform/soap/ContractReader.h"
#include "platform/soap/ContractWriter.h"
#include "platform/soap/InterfaceRegistry.h"

#include <QDomDocument>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

using namespace SMTOMServiceManager;
using namespace quenza::soap;
using namespace Qt::StringLiterals;

namespace {

QByteArray written(const QString &element, const DataContract &object) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    ContractWriter(xml).writeObject(serviceNamespace, element, object);
    return bytes;
}

// The caller supplies the document so that it outlives the returned element. Namespace processing
// is switched on because localName and namespaceURI give nothing useful without it.
QDomElement parsed(const QByteArray &bytes, QDomDocument &document) {
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(document.setContent(bytes, true)) << bytes.constData();
    return document.documentElement();
}

// Lists direct children only, in document order and without prefixes, so a comparison also checks
// the order of the members.
QStringList childNames(const QDomElement &parent) {
    QStringList names;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.localName();
    return names;
}

} // namespace

// The C++ member FILE_ must lose its underscore in the XML, and its element takes the data
// contract's namespace.
TEST(DocumentStorageContract, FileMemberIsWrittenAsFile) {
    T_FILE_DATABASE file;
    file.EMPRESA.set(3);
    file.FILE_.set(u"QUJD"_s);
    QDomDocument document;
    const QDomElement root = parsed(written(u"InfoFile"_s, file), document);
    EXPECT_EQ(childNames(root), (QStringList{u"EMPRESA"_s, u"FILE"_s}));
    EXPECT_EQ(root.lastChildElement().namespaceURI(), u"http://schemas.datacontract.org/2004/07/MTOMServiceManager"_s);
    EXPECT_EQ(root.lastChildElement().text(), u"QUJD"_s);
}

// Unassigned members leave no element at all, rather than an empty or zero one.
TEST(DocumentStorageContract, KeyWithOneAssignedMemberIsSentWithThatMemberOnly) {
    T_KEY_FILE key;
    key.CODIGO_EMPRESA.set(12);
    QDomDocument document;
    const QDomElement root = parsed(written(u"P_KEY_FILE"_s, key), document);
    EXPECT_EQ(childNames(root), QStringList{u"CODIGO_EMPRESA"_s});
    EXPECT_EQ(root.firstChildElement().text(), u"12"_s);
}

TEST(DocumentStorageContract, MessageWithNestedContractsAndOptionSurvivesARoundTrip) {
    ObjectFileSOAP message;
    message.InfoFile.set(std::make_unique<T_INFO_FILE>());
    // Larger than a 32-bit integer can hold (at most 2147483647), so a narrowing anywhere on the
    // way would change it.
    message.InfoFile.get()->IDENTIFICACION_EMPLEADO.set(1234567890123LL);
    message.InfoFile.get()->NOMBRE_ARCHIVO.set(u"cedula.pdf"_s);
    message.InfoMessage.set(std::make_unique<T_SALIDA>());
    // Zero is assigned on purpose: after reading, the member must still count as assigned and not
    // be taken for a missing one.
    message.InfoMessage.get()->CODIGO_SALIDA.set(0);
    message.ObjectFile.set(QByteArray("%PDF"));
    message.OptionsFile.set(T_OPTIONS::SaveToFileService);

    const QByteArray bytes = written(u"parameters"_s, message);
    QXmlStreamReader xml(bytes);
    ContractReader reader(xml);
    // The reader has to stand on the root element before readObject can read its members.
    ASSERT_TRUE(reader.readNextStartElement());
    ObjectFileSOAP read;
    reader.readObject(read);
    // ASSERT stops the test here if the nested object is missing, before the lines below
    // dereference it.
    ASSERT_TRUE(read.InfoFile.get());
    EXPECT_EQ(read.InfoFile.get()->IDENTIFICACION_EMPLEADO.get(), 1234567890123LL);
    EXPECT_EQ(read.InfoFile.get()->NOMBRE_ARCHIVO.get(), u"cedula.pdf"_s);
    ASSERT_TRUE(read.InfoMessage.get());
    EXPECT_TRUE(read.InfoMessage.get()->CODIGO_SALIDA.isAssigned());
    EXPECT_EQ(read.ObjectFile.get(), QByteArray("%PDF"));
    EXPECT_EQ(read.OptionsFile.get(), T_OPTIONS::SaveToFileService);
}

TEST(DocumentStorageContract, SoapActionsFollowEachContractsPattern) {
    const InterfaceInfo mtom = InterfaceRegistry::instance().require(u"IMTOMServiceManager"_s);
    const InterfaceInfo httprio = InterfaceRegistry::instance().require(u"IHTTPRIOServiceManager"_s);
    EXPECT_EQ(mtom.soapAction(u"IsServiceOnline"_s),
              u"Brastovane.MTOM.Documentation/IMTOMServiceManager/IsServiceOnline"_s);
    // Only the beginning is compared for this service, whereas the other action is checked in
    // full.
    EXPECT_TRUE(httprio.soapAction(u"IsServiceOnline"_s)
                    .startsWith(u"Brastovane.HTTPRIO.Documentation/IHTTPRIOServiceManager/"_s));
    EXPECT_EQ(mtom.operations.size(), 27);
    EXPECT_EQ(httprio.operations.size(), 13);
    const OperationInfo *byKey = mtom.operation(u"GetFileNameFromDataBaseW"_s);
    ASSERT_NE(byKey, nullptr);
    ASSERT_EQ(byKey->parameters.size(), 1);
    EXPECT_TRUE(byKey->parameters.first().qualified);
    EXPECT_TRUE(byKey->result->qualified);
    // Qualification is recorded for each operation: within the same interface, one result is
    // qualified and this one is not.
    EXPECT_FALSE(mtom.operation(u"GetFileFromNativeStorage"_s)->result->qualified);
    EXPECT_TRUE(mtom.operation(u"LoadFileInServer"_s)->inOutParameters);
}
