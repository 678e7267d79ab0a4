/*
 * Builds SOAP 1.1 envelopes around a message or a fault and takes them apart again. Both writers
 * share startEnvelope(), which leaves Envelope and Body open for the content. Reading goes through
 * enterBody(), which stops on the start tag of the first body element: peekBody() returns that
 * element's name, while readEnvelope() raises a fault or checks the element against the registered
 * type before filling the message.
 */
#include "platform/soap/Envelope.h"

#include "platform/Errors.h"
#include "platform/soap/ContractReader.h"
#include "platform/soap/ContractWriter.h"
#include "platform/soap/EnvelopeReader_p.h"
#include "platform/soap/SoapFault.h"
#include "platform/soap/TypeRegistry.h"
#include "platform/soap/XmlNames.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace quenza::soap {

void startEnvelope(QXmlStreamWriter &xml) {
    // Declared before the first start element, so the prefix lands on Envelope and also covers a
    // fault code such as "s:Client".
    xml.writeNamespace(ns::envelope, QStringLiteral("s"));
    xml.writeStartElement(ns::envelope, QStringLiteral("Envelope"));
    xml.writeStartElement(ns::envelope, QStringLiteral("Body"));
}

QByteArray writeEnvelope(const DataContract &message) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    startEnvelope(xml);
    ContractWriter(xml).writeMessage(message);
    // Closes Body and Envelope, which startEnvelope() left open.
    xml.writeEndDocument();
    return bytes;
}

QByteArray writeFaultEnvelope(const QString &faultCode, const QString &faultString) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    startEnvelope(xml);
    xml.writeStartElement(ns::envelope, QStringLiteral("Fault"));
    xml.writeTextElement(QStringLiteral("faultcode"), faultCode);
    xml.writeTextElement(QStringLiteral("faultstring"), faultString);
    xml.writeEndDocument();
    return bytes;
}

void enterBody(ContractReader &reader, QXmlStreamReader &xml) {
    if (!reader.readNextStartElement() || xml.name() != u"Envelope" || xml.namespaceUri() != ns::envelope)
        reader.fail(QStringLiteral("the document is no SOAP 1.1 envelope"));
    while (reader.readNextStartElement()) {
        if (xml.name() == u"Body" && xml.namespaceUri() == ns::envelope) {
            if (!reader.readNextStartElement())
                reader.fail(QStringLiteral("the SOAP body is empty"));
            return;
        }
        reader.skipCurrentElement(); // a header
    }
    reader.fail(QStringLiteral("the SOAP envelope has no body"));
}

void raiseFault(ContractReader &reader, QXmlStreamReader &xml) {
    QString code;
    QString text;
    while (reader.readNextStartElement()) {
        if (xml.name() == u"faultcode")
            code = reader.readElementText().trimmed();
        else if (xml.name() == u"faultstring")
            text = reader.readElementText();
        else
            reader.skipCurrentElement();
    }
    // A fault without text still gets a message from its code: "s:Server" gives "SOAP fault
    // s:Server".
    throw SoapFault(code, text.isEmpty() ? QStringLiteral("SOAP fault %1").arg(code) : text);
}

bool atFault(const QXmlStreamReader &xml) {
    return xml.name() == u"Fault" && xml.namespaceUri() == ns::envelope;
}

BodyElement peekBody(const QByteArray &envelope) {
    QXmlStreamReader xml(envelope);
    ContractReader reader(xml);
    enterBody(reader, xml);
    // Copied to strings because the views belong to the local reader. A fault comes back like any
    // other element, and the rest of the document is still unchecked.
    return {xml.namespaceUri().toString(), xml.name().toString()};
}

void readEnvelope(const QByteArray &envelope, DataContract &message) {
    QXmlStreamReader xml(envelope);
    ContractReader reader(xml);
    enterBody(reader, xml);
    // Tested before the type, or a fault would be reported as an unexpected element.
    if (atFault(xml))
        raiseFault(reader, xml);
    const TypeInfo type = TypeRegistry::instance().require(message.contractType().className);
    if (xml.name() != type.xmlName || xml.namespaceUri() != type.xmlNamespace)
        reader.fail(QStringLiteral("the body holds {%1}%2 where {%3}%4 was expected")
                        .arg(xml.namespaceUri(), xml.name(), type.xmlNamespace, type.xmlName));
    reader.readObject(message);
    // The rest must close body and envelope: an answer cut short is no answer.
    for (int level = 0; level < 2; ++level) {
        // The first pass runs to the end of Body, the second to the end of Envelope.
        while (reader.readNextStartElement())
            reader.skipCurrentElement();
    }
    // White space and comments may follow, text or another element may not. `message` is filled by
    // now, so an exception from here leaves it changed.
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (xml.hasError())
            reader.fail(xml.errorString());
        if (token == QXmlStreamReader::StartElement || (token == QXmlStreamReader::Characters && !xml.isWhitespace()))
            reader.fail(QStringLiteral("unexpected content after the envelope"));
    }
}

} // namespace quenza::soap
