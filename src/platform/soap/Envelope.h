#pragma once

#include "platform/soap/DataContract.h"

#include <QByteArray>
#include <QString>

// SOAP 1.1 envelopes of document/literal messages. The body holds one message: a contract class
// registered in the TypeRegistry, written as the element of its XML type.
//
// A client writes the request with writeEnvelope() and reads the answer with readEnvelope(), which
// raises SoapFault when the body is a fault. A server does the reverse:
//
//     const BodyElement body = peekBody(requestBytes);     // which operation was called
//     if (body.name == u"GetDirectoryRemoteFtpHost") {
//         SFTPServiceManager::GetDirectoryRemoteFtpHost request;
//         readEnvelope(requestBytes, request);              // raises quenza::Error on a bad message
//         SFTPServiceManager::GetDirectoryRemoteFtpHostResponse response;
//         ...                                               // fill the response's members
//         reply(200, writeEnvelope(response));
//     } else {
//         reply(500, writeFaultEnvelope(u"s:Client"_s, u"Unknown operation"_s));
//     }
//
// A response whose one base64 member is too large to hold is written with StreamedBytesWriter.
namespace quenza::soap {

QByteArray writeEnvelope(const DataContract &message);
// A fault; `faultCode` is a qualified name in the envelope namespace ("s:Client", "s:Server").
QByteArray writeFaultEnvelope(const QString &faultCode, const QString &faultString);

struct BodyElement {
    QString namespaceUri;
    QString name;
};

// The first element of the body. Raises quenza::Error on a document that is no SOAP envelope.
BodyElement peekBody(const QByteArray &envelope);

// Reads the body into `message`. Raises SoapFault when the body is a fault, quenza::Error when the
// document is no envelope or its body element is not the element of the message's XML type.
void readEnvelope(const QByteArray &envelope, DataContract &message);

} // namespace quenza::soap
