#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>

// Namespace-aware look-ups in a written SOAP envelope, so tests check structure, not spelling.
namespace soaptest {

// The first element of the body; fails the test when the document is no envelope.
QDomElement envelopeBody(const QByteArray &envelope, QDomDocument &document);
QDomElement childElement(const QDomElement &parent, const QString &localName);
QStringList childNames(const QDomElement &parent);
bool isNil(const QDomElement &element);

} // namespace soaptest
