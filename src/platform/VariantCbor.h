#pragma once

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

QCborValue toCbor(const QVariant &value);
QVariant fromCbor(const QCborValue &value);

} // namespace quenza::variant
