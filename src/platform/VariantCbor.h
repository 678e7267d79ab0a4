#pragma once

#include <QByteArrayView>
#include <QCborValue>
#include <QVariant>

class QCborStreamReader;
class QCborStreamWriter;

namespace quenza::variant {

// Carries a variant through CBOR with its kind intact, so a 16-bit integer comes back as a 16-bit
// integer and Unassigned stays distinct from Null. Kinds: Unassigned (undefined), Null (null),
// Boolean, 16-, 32- and 64-bit integers, double, text, date-time (tag 0, ISO text), bytes and
// arrays of these; a value of a registered kind of our own that converts to bytes is carried as
// those bytes. A value of any other kind raises ConversionError naming the kind; it is never guessed.
//
// The stream forms write and read one value in place, without building a CBOR tree: a data
// packet of thousands of rows goes through them. The tree forms are the same mapping.
void writeCbor(QCborStreamWriter &writer, const QVariant &value);
QVariant readCbor(QCborStreamReader &reader);
// The same bytes as writeCbor, appended to `bytes` directly (a packet's rows are written this way:
// Qt's writer goes through a device for every value).
void appendCbor(QByteArray &bytes, const QVariant &value);

// The same reading straight from the bytes, for a value that starts at `offset`; moves `offset`
// past it. Answers false, leaving `offset` undefined, for bytes it does not read itself: broken or
// cut short, or a form our writer never uses (chunked strings, indefinite arrays, a long text);
// the stream reader then reads them with its own checks. Raises ConversionError for a value that
// is no variant, as readCbor does.
bool readCbor(QByteArrayView bytes, qsizetype &offset, QVariant &value);

QCborValue toCbor(const QVariant &value);
QVariant fromCbor(const QCborValue &value);

} // namespace quenza::variant
