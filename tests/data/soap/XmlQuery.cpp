/*
 * Finds elements by local name in a parsed envelope, so the prefixes a writer chooses do not
 * affect the tests.
 */
#include "XmlQuery.h"

#include "platform/soap/XmlNames.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace soaptest {

QDomElement envelopeBody(const QByteArray &envelope, QDomDocument &document) {
    // The second argument turns on namespace processing; without it localName() and namespaceURI()
    // would be empty. The caller supplies the document and keeps it while using the elements.
    EXPECT_TRUE(document.setContent(envelope, true)) << envelope.constData();
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.namespaceURI(), quenza::soap::ns::envelope);
    const QDomElement body = childElement(root, u"Body"_s);
    EXPECT_FALSE(body.isNull()) << envelope.constData();
    return body.firstChildElement();
}

QDomElement childElement(const QDomElement &parent, const QString &localName) {
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.localName() == localName)
            return e;
    }
    // A null element, whose text and attributes read as empty, so a missing child can go unnoticed
    // unless isNull() or the name is checked.
    return {};
}

QStringList childNames(const QDomElement &parent) {
    QStringList names;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.localName();
    return names;
}

bool isNil(const QDomElement &element) {
    return element.attributeNS(quenza::soap::ns::schemaInstance, u"nil"_s) == u"true"_s;
}

} // namespace soaptest
