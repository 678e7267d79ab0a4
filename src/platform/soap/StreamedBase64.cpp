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

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include <immintrin.h>

namespace quenza::soap {

namespace {
const MemberInfo &memberByElement(const DataContract &object, const QString &element) {
    for (const MemberInfo &info : object.contractType().members) {
        if (info.element == element)
            return info;
    }
    throw Error(QStringLiteral("%1 has no member %2").arg(object.contractType().className, element));
}

// Base64 of whole groups through lookup tables: a large file streams through these loops, and
// going character by character (as QByteArray's codec does) would bound the transfer rate.
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12-bit value.
constexpr auto characterPairs = [] {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (std::size_t value = 0; value < pairs.size(); ++value)
        pairs[value] = {alphabet[value >> 6], alphabet[value & 63]};
    return pairs;
}();

// Set up by a static initialiser, which may run before the compiler's own detection has.
const bool hasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

// The block loops below read bytes and characters as little-endian words.
static_assert(std::endian::native == std::endian::little);

// Writes the base64 of 24 bytes at a time with AVX2, reading each block as the 32 bytes that
// start four bytes before it (so each 128-bit lane holds its twelve bytes), from `start`, a
// multiple of three of at least four, while the 32 bytes lie within `size`; returns where it
// stopped. A shuffle spreads each group of three bytes over four, two multiplies move its four
// six-bit values into place, and a table chosen by each value's range turns it into its character.
__attribute__((target("avx2"))) qsizetype encodeBlocksAvx2(const unsigned char *in, qsizetype start, qsizetype size,
                                                           char *out) {
    const __m256i spread = _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14, 1, 0, 2, 1, 4, 3, 5,
                                            4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i highMask = _mm256_set1_epi32(0x0fc0fc00);
    const __m256i highShift = _mm256_set1_epi32(0x04000040);
    const __m256i lowMask = _mm256_set1_epi32(0x003f03f0);
    const __m256i lowShift = _mm256_set1_epi32(0x01000010);
    const __m256i offsets = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0, 65, 71, -4,
                                             -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    qsizetype i = start;
    for (; i + 28 <= size; i += 24, out += 32) {
        const __m256i loaded = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i - 4));
        const __m256i groups = _mm256_shuffle_epi8(loaded, spread);
        const __m256i values =
            _mm256_or_si256(_mm256_mulhi_epu16(_mm256_and_si256(groups, highMask), highShift),
                            _mm256_mullo_epi16(_mm256_and_si256(groups, lowMask), lowShift));
        // 0..25 'A'.., 26..51 'a'.., 52..61 '0'.., 62 '+', 63 '/'
        __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
        range = _mm256_sub_epi8(range, _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
        const __m256i characters = _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), characters);
    }
    return i;
}

// Writes the base64 of `size` bytes, a multiple of three, at `out` (four characters per group).
// Six bytes at a time: one 64-bit load gives two groups, four lookups give their eight characters.
// Past the first 24 bytes, with AVX2, 24 bytes at a time.
void encodeGroups(const char *bytes, qsizetype size, char *out) {
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype i = 0;
    if (hasAvx2 && size >= 24 + 28) {
        encodeGroups(bytes, 24, out);
        i = encodeBlocksAvx2(in, 24, size, out + 32);
        out += i / 3 * 4;
    }
    for (; i + 8 <= size; i += 6, out += 8) {
        std::uint64_t word;
        std::memcpy(&word, in + i, 8);
        word = __builtin_bswap64(word); // the six bytes of the two groups, first byte highest
        std::memcpy(out, characterPairs[(word >> 52) & 0xfff].data(), 2);
        std::memcpy(out + 2, characterPairs[(word >> 40) & 0xfff].data(), 2);
        std::memcpy(out + 4, characterPairs[(word >> 28) & 0xfff].data(), 2);
        std::memcpy(out + 6, characterPairs[(word >> 16) & 0xfff].data(), 2);
    }
    for (; i < size; i += 3, out += 4) {
        const std::uint32_t value = std::uint32_t(in[i]) << 16 | std::uint32_t(in[i + 1]) << 8 | in[i + 2];
        std::memcpy(out, characterPairs[value >> 12].data(), 2);
        std::memcpy(out + 2, characterPairs[value & 0xfff].data(), 2);
    }
}

// For every pair of characters, the twelve bits they stand for; a pair with a character outside
// the alphabet (padding included) reads as a value above twelve bits.
constexpr std::uint16_t notInAlphabet = 0xffff;
const auto pairValues = [] {
    auto table = std::make_unique<std::array<std::uint16_t, 65536>>();
    table->fill(notInAlphabet);
    for (std::uint16_t high = 0; high < 64; ++high) {
        for (std::uint16_t low = 0; low < 64; ++low) {
            const auto first = static_cast<unsigned char>(alphabet[high]);
            const auto second = static_cast<unsigned char>(alphabet[low]);
            (*table)[std::size_t(first) | std::size_t(second) << 8] = std::uint16_t(high << 6 | low);
        }
    }
    return table;
}();

// Decodes 32 characters at a time into 24 bytes with AVX2 while at least `size` leaves room for
// the 32 bytes each step stores, up to the first block with a character outside the alphabet;
// returns the number of characters decoded. Each character is checked through the table of its
// low and of its high four bits (a bit in common marks it as outside the alphabet), then moved to
// its six-bit value by an offset chosen by its high four bits ('/' apart); two multiply-adds join
// four values into three bytes, and two shuffles close the gaps.
__attribute__((target("avx2"))) qsizetype decodeBlocksAvx2(const char *text, qsizetype size, char *out) {
    const __m256i lowTable = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1a,
                                              0x1b, 0x1b, 0x1b, 0x1a, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                              0x11, 0x11, 0x13, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a);
    const __m256i highTable = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i offsets = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                                             -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i slash = _mm256_set1_epi8(0x2f); // '/', and the mask of a table index
    const __m256i joinPairs = _mm256_set1_epi32(0x01400140);
    const __m256i joinQuads = _mm256_set1_epi32(0x00011000);
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10,
                                          9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);
    qsizetype i = 0;
    for (; i + 44 <= size; i += 32, out += 24) {
        const __m256i characters = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + i));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(characters, 4), slash);
        const __m256i low = _mm256_and_si256(characters, slash);
        if (!_mm256_testz_si256(_mm256_shuffle_epi8(lowTable, low), _mm256_shuffle_epi8(highTable, high)))
            break;
        const __m256i isSlash = _mm256_cmpeq_epi8(characters, slash);
        const __m256i values =
            _mm256_add_epi8(characters, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(isSlash, high)));
        const __m256i joined = _mm256_madd_epi16(_mm256_maddubs_epi16(values, joinPairs), joinQuads);
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(joined, pack), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), packed);
    }
    return i;
}

// Decodes the groups of four characters of `text` into `out`, three bytes each, up to the first
// group that holds a character outside the alphabet; returns the number of characters decoded.
qsizetype decodeGroups(const char *text, qsizetype size, char *out) {
    const std::uint16_t *pairs = pairValues->data();
    qsizetype i = hasAvx2 ? decodeBlocksAvx2(text, size, out) : 0;
    out += i / 4 * 3;
    for (; i + 4 <= size; i += 4, out += 3) {
        std::uint16_t first, second;
        std::memcpy(&first, text + i, 2); // the two characters, as the table indexes them
        std::memcpy(&second, text + i + 2, 2);
        const std::uint32_t high = pairs[first], low = pairs[second];
        if ((high | low) > 0xfff)
            break;
        const std::uint32_t value = high << 12 | low;
        out[0] = char(value >> 16);
        out[1] = char(value >> 8);
        out[2] = char(value);
    }
    return i;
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
    QByteArray text;
    if (!d->carry.isEmpty()) {
        const qsizetype completing = std::min<qsizetype>(3 - d->carry.size(), bytes.size());
        d->carry.append(bytes.first(completing));
        bytes = bytes.sliced(completing);
        if (d->carry.size() < 3)
            return text;
        text = d->carry.toBase64();
        d->carry.clear();
    }
    const qsizetype whole = bytes.size() / 3 * 3;
    const qsizetype start = text.size();
    text.resize(start + whole / 3 * 4);
    encodeGroups(bytes.data(), whole, text.data() + start);
    d->carry.append(bytes.sliced(whole));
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

    // The member's base64 text, as bytes. Whole groups are decoded straight from the received
    // block; white space, a group split between blocks and the padding go through `pending`.
    void scanContent(QByteArrayView chunk, Origin origin) {
        if (chunk.isEmpty())
            return;
        const auto *closing = static_cast<const char *>(std::memchr(chunk.data(), '<', std::size_t(chunk.size())));
        const QByteArrayView content = closing ? chunk.first(closing - chunk.data()) : chunk;
        qsizetype at = 0;
        while (at < content.size() && pending.size() % 4 != 0)
            collect(content.sliced(at++, 1));
        decodePending();
        if (pending.isEmpty()) {
            QByteArray bytes((content.size() - at) / 4 * 3, Qt::Uninitialized);
            const qsizetype decoded = decodeGroups(content.data() + at, content.size() - at, bytes.data());
            bytes.truncate(decoded / 4 * 3);
            write(bytes);
            at += decoded;
        }
        collect(content.sliced(at));
        if (closing) {
            mode = Mode::Tail;
            const QByteArrayView tail = chunk.sliced(content.size());
            text += origin == Origin::Raw ? decoder.decode(tail) : QString::fromUtf8(tail);
        }
        decodePending();
    }

    // Appends the characters of `content` to `pending`, without XML white space.
    void collect(QByteArrayView content) {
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
    }

    void write(const QByteArray &bytes) {
        if (sink.write(bytes) != bytes.size())
            throw Error(QStringLiteral("Cannot write the received bytes: %1").arg(sink.errorString()));
        written += bytes.size();
    }

    void decodePending() {
        const qsizetype whole = mode == Mode::Tail ? pending.size() : pending.size() / 4 * 4;
        if (whole == 0)
            return;
        QByteArray bytes(whole / 4 * 3, Qt::Uninitialized);
        const qsizetype decoded = decodeGroups(pending.constData(), whole, bytes.data());
        bytes.truncate(decoded / 4 * 3);
        // The last group with its padding, or text that is no base64, goes to the thorough decoder.
        if (decoded < whole) {
            auto rest = QByteArray::fromBase64Encoding(pending.sliced(decoded, whole - decoded),
                                                       QByteArray::AbortOnBase64DecodingErrors);
            if (!rest)
                throw Error(QStringLiteral("Bad SOAP message: the text of %1 is not base64").arg(memberElement));
            bytes += rest.decoded;
        }
        pending.remove(0, whole); // at most three characters wait for the next block
        write(bytes);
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
