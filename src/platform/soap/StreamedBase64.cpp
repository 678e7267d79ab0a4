#include "platform/soap/StreamedBase64.h"

#include "platform/Errors.h"
#include "platform/soap/ContractWriter.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/EnvelopeReader_p.h"
#include "platform/soap/TypeRegistry.h"
#include "platform/soap/XmlNames.h"

#include <QBuffer>
#include <QIODevice>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstring>

namespace quenza::soap {

namespace {
const MemberInfo &memberByElement(const DataContract &object, const QString &element) {
    for (const MemberInfo &info : object.contractType().members) {
        if (info.element == element)
            return info;
    }
    throw Error(QStringLiteral("%1 has no member %2").arg(object.contractType().className, element));
}

QString memberNamespace(const DataContract &object, const MemberInfo &info) {
    return ContractWriter::elementNamespace(
        info, TypeRegistry::instance().require(object.contractType().className).xmlNamespace);
}
} // namespace

struct StreamedBytesWriter::Private {
    QBuffer buffer;
    QXmlStreamWriter xml{&buffer};
    QByteArray carry; // 0 to 2 bytes that wait for a full base64 group
    QString responseNamespace;
    QString responseName;
    QString memberNamespace;
    QString memberElement;

    QByteArray take() {
        QByteArray data = buffer.data();
        buffer.seek(0);
        buffer.buffer().clear();
        return data;
    }
};

StreamedBytesWriter::StreamedBytesWriter(const DataContract &response, const QString &bytesElement)
    : d(std::make_unique<Private>()) {
    const TypeInfo type = TypeRegistry::instance().require(response.contractType().className);
    const MemberInfo &info = memberByElement(response, bytesElement);
    d->responseNamespace = type.xmlNamespace;
    d->responseName = type.xmlName;
    d->memberNamespace = memberNamespace(response, info);
    d->memberElement = info.element;
    d->buffer.open(QIODevice::WriteOnly);
}

StreamedBytesWriter::~StreamedBytesWriter() = default;

QByteArray StreamedBytesWriter::head() {
    startEnvelope(d->xml);
    d->xml.writeStartElement(d->responseNamespace, d->responseName);
    if (d->memberNamespace.isEmpty())
        d->xml.writeStartElement(d->memberElement);
    else
        d->xml.writeStartElement(d->memberNamespace, d->memberElement);
    d->xml.writeCharacters(QString()); // closes the start tag, so raw base64 may follow
    return d->take();
}

QByteArray StreamedBytesWriter::append(QByteArrayView bytes) {
    d->carry.append(bytes);
    const qsizetype whole = d->carry.size() / 3 * 3;
    QByteArray text = d->carry.left(whole).toBase64();
    d->carry.remove(0, whole);
    return text;
}

QByteArray StreamedBytesWriter::finish() {
    QByteArray text = d->carry.toBase64();
    d->carry.clear();
    d->xml.writeEndDocument();
    return text + d->take();
}

struct StreamedBytesReader::Private {
    enum class Mode {
        Prefix,    // looking for the member's start tag
        Buffered,  // a fault or an empty member: the whole document is read at the end
        Streaming, // inside the member's base64 text
        Tail,      // after the member's text
    };

    DataContract &response;
    QString memberNamespace;
    QString memberElement;
    QIODevice &sink;
    QStringDecoder decoder{QStringDecoder::Utf8};
    QXmlStreamReader xml;
    Mode mode = Mode::Prefix;
    QString text;       // the document up to the member's content, and after it
    QByteArray pending; // base64 characters that do not yet make a group of four
    qint64 written = 0;

    Private(DataContract &r, QIODevice &s)
        : response(r)
        , sink(s) {}

    void scanPrefix(const QString &chunk) {
        text += chunk;
        xml.addData(chunk);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.hasError()) {
                // Incomplete input waits for more; a broken document is reported at finish().
                if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                    mode = Mode::Buffered;
                return;
            }
            if (!xml.isStartElement())
                continue;
            if (atFault(xml)) {
                mode = Mode::Buffered;
                return;
            }
            if (xml.name() == memberElement && xml.namespaceUri() == memberNamespace) {
                const qsizetype end = xml.characterOffset();
                if (end >= 2 && text.at(end - 2) == u'/') { // <Member/> or nil: nothing to stream
                    mode = Mode::Buffered;
                    return;
                }
                const QString content = text.mid(end);
                text.truncate(end);
                mode = Mode::Streaming;
                scanContent(content.toUtf8(), Origin::Decoded);
                return;
            }
        }
    }

    // Where the text after the member's content comes from: bytes still to go through the decoder,
    // or bytes that are already decoded text (handed over by scanPrefix).
    enum class Origin { Raw, Decoded };

    // The member's base64 text, as bytes: XML white space is dropped, the rest collected and decoded
    // in whole groups of four, straight from the received block.
    void scanContent(QByteArrayView chunk, Origin origin) {
        if (chunk.isEmpty())
            return;
        const auto *closing = static_cast<const char *>(std::memchr(chunk.data(), '<', std::size_t(chunk.size())));
        const QByteArrayView content = closing ? chunk.first(closing - chunk.data()) : chunk;
        const qsizetype start = pending.size();
        pending.resize(start + content.size());
        char *out = pending.data() + start;
        for (const char c : content) {
            switch (c) {
            case ' ':
            case '\t':
            case '\n':
            case '\r':
                break;
            case '&':
                throw Error(
                    QStringLiteral("Bad SOAP message: an entity inside the base64 text of %1").arg(memberElement));
            default:
                *out++ = c;
            }
        }
        pending.truncate(out - pending.constData());
        if (closing) {
            mode = Mode::Tail;
            const QByteArrayView tail = chunk.sliced(content.size());
            text += origin == Origin::Raw ? decoder.decode(tail) : QString::fromUtf8(tail);
        }
        decodePending();
    }

    void decodePending() {
        const qsizetype whole = mode == Mode::Tail ? pending.size() : pending.size() / 4 * 4;
        if (whole == 0)
            return;
        QByteArray rest = pending.sliced(whole); // at most three characters wait for the next block
        pending.truncate(whole);
        auto decoded = QByteArray::fromBase64Encoding(std::move(pending), QByteArray::AbortOnBase64DecodingErrors);
        pending = std::move(rest);
        if (!decoded)
            throw Error(QStringLiteral("Bad SOAP message: the text of %1 is not base64").arg(memberElement));
        if (sink.write(decoded.decoded) != decoded.decoded.size())
            throw Error(QStringLiteral("Cannot write the received bytes: %1").arg(sink.errorString()));
        written += decoded.decoded.size();
    }
};

StreamedBytesReader::StreamedBytesReader(DataContract &response, const QString &bytesElement, QIODevice &sink)
    : d(std::make_unique<Private>(response, sink)) {
    const MemberInfo &info = memberByElement(response, bytesElement);
    d->memberNamespace = memberNamespace(response, info);
    d->memberElement = info.element;
}

StreamedBytesReader::~StreamedBytesReader() = default;

void StreamedBytesReader::addData(QByteArrayView bytes) {
    switch (d->mode) {
    case Private::Mode::Streaming:
        // The base64 text is ASCII: it is decoded from the bytes without becoming text first.
        d->scanContent(bytes, Private::Origin::Raw);
        break;
    case Private::Mode::Prefix:
        d->scanPrefix(d->decoder.decode(bytes));
        break;
    case Private::Mode::Buffered:
    case Private::Mode::Tail:
        d->text += d->decoder.decode(bytes);
        break;
    }
}

void StreamedBytesReader::finish() {
    if (d->mode == Private::Mode::Streaming)
        throw Error(QStringLiteral("Bad SOAP message: the document ends inside %1").arg(d->memberElement));
    // The document without the streamed text is small; reading it checks the envelope, raises a
    // fault and fills the response's other members.
    readEnvelope(d->text.toUtf8(), d->response);
    if (d->mode == Private::Mode::Tail)
        return;
    // The member came whole in the document (empty or nil): hand its bytes to the sink as well.
    const MemberInfo &info = memberByElement(d->response, d->memberElement);
    if (const auto *bytes = dynamic_cast<const Member<QByteArray> *>(&info.of(d->response))) {
        if (!bytes->get().isEmpty() && d->sink.write(bytes->get()) != bytes->get().size())
            throw Error(QStringLiteral("Cannot write the received bytes: %1").arg(d->sink.errorString()));
        d->written += bytes->get().size();
    }
}

qint64 StreamedBytesReader::bytesWritten() const {
    return d->written;
}

} // namespace quenza::soap
