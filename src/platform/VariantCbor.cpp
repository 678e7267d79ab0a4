/*
 * Carries QVariant values to and from CBOR by two routes in each direction: through Qt's stream
 * classes, or directly on bytes. The direct writer hands kinds it does not know to the stream
 * writer, and the direct reader answers false for forms it leaves to the stream reader. Both
 * routes must keep one mapping, so a new kind or tag has to be added to the writers and the
 * readers together. An integer's width travels as a tag, and an untagged integer means 32 bits.
 * The tree forms at the end go through the stream route.
 */
#include "platform/VariantCbor.h"

#include "platform/Errors.h"
#include "platform/IsoDateTime.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QDateTime>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>

namespace quenza::variant {

namespace {

// Private tags (from the first-come range) that mark the integer widths other than 32 bits.
constexpr auto Int16Tag = QCborTag(65016);
// For example, a 16-bit 5 is written as D9 FD F8 05: a tag head holding 65016, then the plain
// integer 5. Without the tag the same 5 would come back as a 32-bit int.
constexpr auto Int64Tag = QCborTag(65064);

// Returns the error instead of throwing it, so that `throw unsupported(...)` at the call visibly
// ends that path.
ConversionError unsupported(const QString &what) {
    return ConversionError(QStringLiteral("Unsupported CBOR value in a variant: ") + what);
}

ConversionError unreadable(QCborStreamReader &reader) {
    return ConversionError(QStringLiteral("Unreadable CBOR value in a variant: ") + reader.lastError().toString());
}

// Accepts the full 64-bit range; callers narrow the result to the width the tag, or its absence,
// stands for. The number must be fetched before next(), which moves the reader on to the following
// item.
qint64 readInteger(QCborStreamReader &reader) {
    if (reader.isUnsignedInteger()) {
        const quint64 number = reader.toUnsignedInteger();
        if (number > quint64(std::numeric_limits<qint64>::max()))
            throw ConversionError(QStringLiteral("Integer %1 does not fit a 64-bit value").arg(number));
        reader.next();
        return qint64(number);
    }
    if (reader.isNegativeInteger()) {
        // Qt hands over the absolute value, so -5 arrives as 5 and is rebuilt as -1 - 4. Zero
        // stands for -2^64, whose magnitude wrapped around. The detour through magnitude - 1 lets
        // the lowest qint64 through: its magnitude 2^63 would not fit a qint64, but 2^63 - 1 does.
        const quint64 magnitude = quint64(reader.toNegativeInteger()); // the value is -1 - (magnitude - 1)
        if (magnitude == 0 || magnitude - 1 > quint64(std::numeric_limits<qint64>::max()))
            throw ConversionError(QStringLiteral("Integer below the 64-bit range"));
        reader.next();
        return -1 - qint64(magnitude - 1);
    }
    throw unsupported(QStringLiteral("a tagged value that is no integer"));
}

// A byte string, which may come in chunks.
QByteArray readBytes(QCborStreamReader &reader) {
    QByteArray whole;
    auto chunk = reader.readByteArray();
    for (; chunk.status == QCborStreamReader::Ok; chunk = reader.readByteArray())
        whole += chunk.data;
    // The loop also stops on a broken chunk. Without this test the part read so far would pass for
    // the whole string.
    if (chunk.status == QCborStreamReader::Error)
        throw unreadable(reader);
    return whole;
}

// A text string of known length up to this size is read as its UTF-8 bytes in one go; longer
// or chunked ones through Qt's reader, which checks each chunk against the data at hand.
constexpr qsizetype MaxDirectText = 1 << 20;

bool readsDirectly(QCborStreamReader &reader) {
    // readUtf8() sizes its buffer from the declared length before any byte is read, so that length
    // has to be known and bounded here. A negative size means the chunk cannot be measured; the
    // chunked route then meets the error and reports it.
    if (!reader.isLengthKnown())
        return false;
    const qsizetype size = reader.currentStringChunkSize();
    return size >= 0 && size <= MaxDirectText;
}

// The UTF-8 bytes of a text string that readsDirectly(), into `bytes` (not yet checked as UTF-8).
void readUtf8(QCborStreamReader &reader, QByteArray &bytes) {
    bytes.resize(reader.currentStringChunkSize());
    // The first call copies the text, and the second has to meet the end of the string, which also
    // moves the reader on to the next item. Leaving out the second call would leave the reader
    // inside the string.
    if (reader.readStringChunk(bytes.data(), bytes.size()).status != QCborStreamReader::Ok ||
        reader.readStringChunk(nullptr, 0).status != QCborStreamReader::EndOfString)
        throw unreadable(reader);
}

QString readChunkedText(QCborStreamReader &reader) {
    QString whole;
    auto chunk = reader.readString();
    for (; chunk.status == QCborStreamReader::Ok; chunk = reader.readString())
        whole += chunk.data;
    if (chunk.status == QCborStreamReader::Error)
        throw unreadable(reader);
    return whole;
}

// Checked UTF-8 bytes as text. Most texts are ASCII, which needs no check.
QString readTextFrom(QByteArrayView bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    // decode() does not fail on malformed bytes but puts replacement characters in their place,
    // hence the question to hasError(). Decoding happens when the result is assigned to a QString,
    // so that assignment must come before the question.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw ConversionError(QStringLiteral("Unreadable CBOR value in a variant: Invalid UTF-8 string"));
    return text;
}

// A text string. Its bytes are decoded at once rather than through Qt's QString reader, which
// costs most of a packet's reading; bytes that are no UTF-8 are refused as before.
QString readText(QCborStreamReader &reader) {
    if (!readsDirectly(reader))
        return readChunkedText(reader);
    // The buffer keeps its capacity between calls, sparing an allocation per string, and each
    // thread has its own. The text returned owns its characters, so the next call may overwrite
    // the buffer.
    thread_local QByteArray bytes;
    readUtf8(reader, bytes);
    return readTextFrom(bytes);
}

// Called with the reader on the tag; next() then steps to the tagged item, which the branches
// below read. A date tag on something other than a string matches no branch and ends in the
// unknown-tag error.
QVariant readTagged(QCborStreamReader &reader) {
    const QCborTag tag = reader.toTag();
    reader.next();
    if (tag == QCborTag(QCborKnownTags::DateTimeString) && reader.isString()) {
        // The usual date form is read from the bytes, without a QString in between.
        thread_local QByteArray bytes;
        QDateTime value;
        QString text;
        if (readsDirectly(reader)) {
            readUtf8(reader, bytes);
            value = isodate::parse(QByteArrayView(bytes));
            // The text is needed just for the error message, so it is decoded only after parsing
            // has failed. Bytes that are no UTF-8 raise their own error here first.
            if (!value.isValid())
                text = readTextFrom(bytes);
        } else {
            text = readChunkedText(reader);
            value = isodate::parse(text);
        }
        if (!value.isValid())
            throw ConversionError(QStringLiteral("'%1' is not a valid date and time in a variant").arg(text));
        return value;
    }
    if (tag == Int16Tag) {
        const qint64 number = readInteger(reader);
        // Refused rather than cut down: 40000 under this tag would otherwise turn into -25536.
        if (number < std::numeric_limits<qint16>::min() || number > std::numeric_limits<qint16>::max())
            throw ConversionError(QStringLiteral("Integer %1 does not fit a 16-bit value").arg(number));
        return QVariant::fromValue(static_cast<qint16>(number));
    }
    if (tag == Int64Tag)
        return QVariant::fromValue(readInteger(reader));
    throw ConversionError(QStringLiteral("Unknown CBOR tag %1 in a variant").arg(quint64(tag)));
}

} // namespace

void writeCbor(QCborStreamWriter &writer, const QVariant &value) {
    // Must come before the switch: Unassigned becomes undefined, while Null has a type of its own
    // and becomes null, which keeps the two apart on reading.
    if (!value.isValid()) {
        writer.append(QCborSimpleType::Undefined);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        writer.append(nullptr);
        return;
    case QMetaType::Bool:
        writer.append(value.toBool());
        return;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        writer.append(Int16Tag);
        writer.append(value.toLongLong());
        return;
    // The one integer kind written without a tag; readCbor takes a plain integer as an int.
    case QMetaType::Int:
        writer.append(value.toLongLong());
        return;
    // An unsigned 32-bit value shares the 64-bit tag because it may exceed int: 3000000000
    // untagged would be refused on reading. It comes back as a 64-bit integer.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
        writer.append(Int64Tag);
        writer.append(value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        writer.append(value.toDouble());
        return;
    case QMetaType::QString:
        writer.append(value.toString());
        return;
    case QMetaType::QDateTime:
        writer.append(QCborKnownTags::DateTimeString);
        writer.append(isodate::format(value.toDateTime()));
        return;
    case QMetaType::QByteArray:
        writer.append(value.toByteArray());
        return;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        // The count is declared up front, which gives the array a definite length; the direct
        // reader does not take indefinite ones.
        writer.startArray(quint64(list.size()));
        for (const QVariant &item : list)
            writeCbor(writer, item);
        writer.endArray();
        return;
    }
    default:
        // A value of our own kind that registers its byte form (a data packet handed over in
        // process) crosses the wire as those bytes.
        if (value.typeId() >= QMetaType::User &&
            QMetaType::canConvert(value.metaType(), QMetaType::fromType<QByteArray>())) {
            writer.append(value.toByteArray());
            return;
        }
        throw ConversionError(QStringLiteral("Cannot carry a value of kind %1 to the server")
                                  .arg(QString::fromLatin1(value.typeName())));
    }
}

namespace {

// Room for `count` more bytes at the end of `bytes`, growing it geometrically: a packet's values
// are appended one by one.
char *appendRoom(QByteArray &bytes, qsizetype count) {
    // With 98 bytes used of a capacity of 100, a request for 9 reserves 200 rather than 107, so
    // many small appends cause few copies. The new bytes are uninitialised and the caller must
    // fill them all. The pointer holds until `bytes` is next changed.
    const qsizetype at = bytes.size();
    if (bytes.capacity() < at + count)
        bytes.reserve(std::max(2 * bytes.capacity(), at + count));
    bytes.resize(at + count);
    return bytes.data() + at;
}

// A head in its shortest form, as QCborStreamWriter writes it.
void appendHead(QByteArray &bytes, int major, quint64 argument) {
    // The top three bits carry the major type and the low five the argument itself, or a code for
    // how many bytes follow.
    const auto type = char(major << 5);
    if (argument < 24) {
        *appendRoom(bytes, 1) = char(type | char(argument));
        return;
    }
    // An array of 500 items (major 4) needs two bytes, so the first byte is 0x80 | 25 = 0x99,
    // followed by 01 F4.
    const int size = argument <= 0xff ? 1 : argument <= 0xffff ? 2 : argument <= 0xffffffffu ? 4 : 8;
    char *out = appendRoom(bytes, 1 + size);
    *out++ = char(type | char(size == 1 ? 24 : size == 2 ? 25 : size == 4 ? 26 : 27));
    // CBOR puts the highest byte first, so the shift runs downwards whatever the byte order of the
    // machine.
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        *out++ = char((argument >> shift) & 0xff);
}

// A negative number n is stored as -1 - n, so -500 has the argument 499 and becomes 39 01 F3. The
// form cannot overflow: the lowest qint64 gives the highest one.
void appendInteger(QByteArray &bytes, qint64 number) {
    if (number >= 0)
        appendHead(bytes, 0, quint64(number));
    else
        appendHead(bytes, 1, quint64(-1 - number));
}

void appendText(QByteArray &bytes, const QString &text) {
    // ASCII text, the usual case, is its own UTF-8.
    const char16_t *units = QStringView(text).utf16();
    // One unit is one byte here, so the text size serves as the byte count. Empty text also takes
    // this path and leaves a head with length 0.
    if (std::all_of(units, units + text.size(), [](char16_t unit) { return unit < 0x80; })) {
        appendHead(bytes, 3, quint64(text.size()));
        char *out = appendRoom(bytes, text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            out[i] = char(units[i]);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    // The head counts bytes, not UTF-16 units: a single é has one unit but two bytes, so the
    // conversion has to come first.
    appendHead(bytes, 3, quint64(utf8.size()));
    bytes.append(utf8);
}

} // namespace

// Mirrors writeCbor case by case and has to stay byte for byte equal to it. If a value inside a
// list is refused, the list's head and the items before it are already in `bytes`, so after an
// exception the caller cannot use what was appended.
void appendCbor(QByteArray &bytes, const QVariant &value) {
    if (!value.isValid()) {
        *appendRoom(bytes, 1) = char(0xf7);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        *appendRoom(bytes, 1) = char(0xf6);
        return;
    case QMetaType::Bool:
        *appendRoom(bytes, 1) = char(value.toBool() ? 0xf5 : 0xf4);
        return;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        appendHead(bytes, 6, quint64(Int16Tag));
        appendInteger(bytes, value.toLongLong());
        return;
    case QMetaType::Int:
        appendInteger(bytes, value.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
        appendHead(bytes, 6, quint64(Int64Tag));
        appendInteger(bytes, value.toLongLong());
        return;
    // A float is widened and both kinds take nine bytes, the marker and eight for the bits; 1.0
    // becomes FB 3F F0 and six zero bytes.
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        quint64 bits = 0;
        std::memcpy(&bits, &number, sizeof number);
        char *out = appendRoom(bytes, 9);
        *out++ = char(0xfb);
        for (int shift = 56; shift >= 0; shift -= 8)
            *out++ = char((bits >> shift) & 0xff);
        return;
    }
    case QMetaType::QString:
        // Reads the string inside the variant without taking a copy. The cast is valid only
        // because the case label has fixed the stored type, so label and cast must change
        // together.
        appendText(bytes, *static_cast<const QString *>(value.constData()));
        return;
    case QMetaType::QByteArray: {
        const auto &data = *static_cast<const QByteArray *>(value.constData());
        appendHead(bytes, 2, quint64(data.size()));
        bytes.append(data);
        return;
    }
    case QMetaType::QDateTime:
        appendHead(bytes, 6, quint64(QCborKnownTags::DateTimeString));
        appendText(bytes, isodate::format(value.toDateTime()));
        return;
    case QMetaType::QVariantList: {
        const auto &list = *static_cast<const QVariantList *>(value.constData());
        appendHead(bytes, 4, quint64(list.size()));
        for (const QVariant &item : list)
            appendCbor(bytes, item);
        return;
    }
    default: {
        // Our own kinds and refusals: as writeCbor does.
        QByteArray written;
        QCborStreamWriter writer(&written);
        writeCbor(writer, value);
        bytes.append(written);
        return;
    }
    }
}

// Reads one value and leaves the reader just behind it, which is what lets the array case call it
// again for the next item.
QVariant readCbor(QCborStreamReader &reader) {
    switch (reader.type()) {
    case QCborStreamReader::UnsignedInteger:
    case QCborStreamReader::NegativeInteger: {
        const qint64 number = readInteger(reader);
        // The writers tag wider integers, so an untagged one outside int's range did not come from
        // them: a bare 3000000000 is refused, but under Int64Tag it is read.
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            throw ConversionError(QStringLiteral("Integer %1 does not fit a 32-bit value").arg(number));
        return static_cast<int>(number);
    }
    case QCborStreamReader::String:
        return readText(reader);
    case QCborStreamReader::ByteArray:
        return readBytes(reader);
    case QCborStreamReader::Array: {
        QVariantList list;
        // The declared length is not yet backed by data, so at most 65536 places are reserved
        // ahead. A longer list still loads; it grows as items are appended.
        if (reader.isLengthKnown())
            list.reserve(qsizetype(std::min<quint64>(reader.length(), 1u << 16)));
        if (!reader.enterContainer())
            throw unreadable(reader);
        // An error ends the loop just as the last item does, so the test after it has to tell them
        // apart. leaveContainer() is valid only once the items are used up, and it moves the
        // reader past the array.
        while (reader.lastError() == QCborError::NoError && reader.hasNext())
            list.append(readCbor(reader));
        if (reader.lastError() != QCborError::NoError || !reader.leaveContainer())
            throw unreadable(reader);
        return list;
    }
    case QCborStreamReader::Tag:
        return readTagged(reader);
    case QCborStreamReader::SimpleType: {
        const QCborSimpleType simple = reader.toSimpleType();
        reader.next();
        switch (simple) {
        case QCborSimpleType::False:
            return false;
        case QCborSimpleType::True:
            return true;
        case QCborSimpleType::Null:
            return QVariant::fromValue(nullptr);
        case QCborSimpleType::Undefined:
            return {};
        default:
            throw unsupported(QStringLiteral("simple type %1").arg(int(simple)));
        }
    }
    case QCborStreamReader::Float16:
    case QCborStreamReader::Float:
    case QCborStreamReader::Double: {
        // The three widths all become double, so a value written as float comes back as double.
        // Half precision goes by way of float.
        const double number = reader.isDouble()  ? reader.toDouble()
                              : reader.isFloat() ? double(reader.toFloat())
                                                 : double(float(reader.toFloat16()));
        reader.next();
        return number;
    }
    case QCborStreamReader::Map:
        throw unsupported(QStringLiteral("a map"));
    case QCborStreamReader::Invalid:
        break;
    }
    throw unreadable(reader);
}

namespace {

// Reads the bytes of one CBOR item after another; every read checks that the bytes are there.
class ByteReader {
public:
    // Holds a view and copies nothing, so the bytes must outlive the reader.
    ByteReader(QByteArrayView bytes, qsizetype offset)
        : m_bytes(bytes)
        , m_at(offset) {}

    qsizetype offset() const { return m_at; }

    // The major type and argument of the next item's head; false for a head we leave to Qt
    // (cut short, indefinite length, reserved).
    bool head(int &major, int &info, quint64 &argument) {
        // A failed call may already have consumed the first byte, so the position means nothing
        // after false.
        if (m_at >= m_bytes.size())
            return false;
        const auto first = quint8(m_bytes[m_at++]);
        major = first >> 5;
        info = first & 0x1f;
        if (info < 24) {
            argument = quint64(info);
            return true;
        }
        // Codes 28 to 31, reserved or indefinite, give size 0 and are declined. For 19 01 F4 the
        // code is 25, two bytes follow, and the argument becomes 1 * 256 + 244 = 500.
        const int size = info == 24 ? 1 : info == 25 ? 2 : info == 26 ? 4 : info == 27 ? 8 : 0;
        if (size == 0 || m_bytes.size() - m_at < size)
            return false;
        argument = 0;
        for (int i = 0; i < size; ++i)
            argument = (argument << 8) | quint8(m_bytes[m_at++]);
        return true;
    }

    // The next `size` bytes, or false when fewer are left.
    bool take(quint64 size, QByteArrayView &out) {
        // Compares with what is left instead of adding to the position, since a declared size near
        // 2^64 would wrap the sum. The view handed out points into the caller's bytes.
        if (size > quint64(m_bytes.size() - m_at))
            return false;
        out = m_bytes.sliced(m_at, qsizetype(size));
        m_at += qsizetype(size);
        return true;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_at;
};

// An integer head (major type 0 or 1) as readInteger reads it.
qint64 integerFrom(int major, quint64 argument) {
    // The argument is the stored form itself: with major type 1, 499 gives -500. Qt's reader
    // reports 500 for the same item, so the arithmetic differs from readInteger().
    if (major == 0) {
        if (argument > quint64(std::numeric_limits<qint64>::max()))
            throw ConversionError(QStringLiteral("Integer %1 does not fit a 64-bit value").arg(argument));
        return qint64(argument);
    }
    if (argument > quint64(std::numeric_limits<qint64>::max()))
        throw ConversionError(QStringLiteral("Integer below the 64-bit range"));
    return -1 - qint64(argument);
}

bool readItem(ByteReader &reader, QVariant &value, int depth);

// Two kinds of refusal: false means the stream reader should try the bytes, an exception means
// that they are readable but no variant. The tagged item is read here and not through readItem(),
// so a tag within a tag is refused.
bool readTaggedItem(ByteReader &reader, quint64 tag, QVariant &value) {
    int major = 0, info = 0;
    quint64 argument = 0;
    if (tag == quint64(QCborKnownTags::DateTimeString)) {
        QByteArrayView text;
        if (!reader.head(major, info, argument) || major != 3 || argument > quint64(MaxDirectText) ||
            !reader.take(argument, text))
            return false;
        const QDateTime dateTime = isodate::parse(text);
        if (!dateTime.isValid())
            throw ConversionError(QStringLiteral("'%1' is not a valid date and time in a variant")
                                      .arg(readTextFrom(text)));
        value = dateTime;
        return true;
    }
    if (tag != quint64(Int16Tag) && tag != quint64(Int64Tag))
        throw ConversionError(QStringLiteral("Unknown CBOR tag %1 in a variant").arg(tag));
    if (!reader.head(major, info, argument))
        return false;
    if (major != 0 && major != 1)
        throw unsupported(QStringLiteral("a tagged value that is no integer"));
    const qint64 number = integerFrom(major, argument);
    if (tag == quint64(Int64Tag)) {
        value = QVariant::fromValue(number);
        return true;
    }
    if (number < std::numeric_limits<qint16>::min() || number > std::numeric_limits<qint16>::max())
        throw ConversionError(QStringLiteral("Integer %1 does not fit a 16-bit value").arg(number));
    value = QVariant::fromValue(static_cast<qint16>(number));
    return true;
}

// Assigns `value` just before answering true, so a failed read leaves it untouched. Nested arrays
// recurse, and the depth limit bounds the stack they use; deeper input is answered with false.
bool readItem(ByteReader &reader, QVariant &value, int depth) {
    int major = 0, info = 0;
    quint64 argument = 0;
    if (depth > 1024 || !reader.head(major, info, argument))
        return false;
    switch (major) {
    case 0:
    case 1: {
        const qint64 number = integerFrom(major, argument);
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            throw ConversionError(QStringLiteral("Integer %1 does not fit a 32-bit value").arg(number));
        value = static_cast<int>(number);
        return true;
    }
    case 2: {
        QByteArrayView bytes;
        if (!reader.take(argument, bytes))
            return false;
        // Copies the bytes out of the view, so the result does not depend on the caller's buffer.
        value = bytes.toByteArray();
        return true;
    }
    case 3: {
        QByteArrayView text;
        if (argument > quint64(MaxDirectText) || !reader.take(argument, text))
            return false;
        value = readTextFrom(text);
        return true;
    }
    case 4: {
        QVariantList list;
        list.reserve(qsizetype(std::min<quint64>(argument, 1u << 16)));
        // Each item needs at least one byte, so a count larger than the data supports stops at the
        // first item whose head is not there.
        for (quint64 i = 0; i < argument; ++i) {
            QVariant item;
            if (!readItem(reader, item, depth + 1))
                return false;
            list.append(std::move(item));
        }
        value = std::move(list);
        return true;
    }
    case 5:
        throw unsupported(QStringLiteral("a map"));
    case 6:
        return readTaggedItem(reader, argument, value);
    default:
        break;
    }
    // Major type 7: simple values and floating-point numbers.
    switch (info) {
    // The switch is on the code, not the argument, because the code tells a simple value from a
    // float and gives the float's width. Codes 20 to 23 match the bytes F4 to F7 that appendCbor
    // writes.
    case 20:
        value = false;
        return true;
    case 21:
        value = true;
        return true;
    case 22:
        value = QVariant::fromValue(nullptr);
        return true;
    case 23:
        value = QVariant();
        return true;
    case 26: {
        const auto bits = quint32(argument);
        float number;
        // head() built the argument as a number, so its bits are already in the machine's order
        // and are copied without swapping bytes.
        std::memcpy(&number, &bits, sizeof bits);
        value = double(number);
        return true;
    }
    case 27: {
        double number;
        std::memcpy(&number, &argument, sizeof argument);
        value = number;
        return true;
    }
    default:
        // Half-precision numbers (our writer never writes them), other simple values (Qt names
        // them in its error) and a stray break.
        return false;
    }
}

} // namespace

bool readCbor(QByteArrayView bytes, qsizetype &offset, QVariant &value) {
    ByteReader reader(bytes, offset);
    if (!readItem(reader, value, 0))
        return false;
    // Moved only after a complete item, so that the next call starts at the value that follows.
    offset = reader.offset();
    return true;
}

// Writes the bytes and parses them into a tree, so the mapping stays in writeCbor alone; large
// data is better served by the stream forms.
QCborValue toCbor(const QVariant &value) {
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    writeCbor(writer, value);
    return QCborValue::fromCbor(bytes);
}

// The way back likewise encodes the tree again, so readCbor applies the same range and tag checks.
QVariant fromCbor(const QCborValue &value) {
    QCborStreamReader reader(value.toCbor());
    return readCbor(reader);
}

} // namespace quenza::variant
