#pragma once

#include <QCborValue>
#include <QVariant>

namespace quenza::variant {

// Carries a variant through CBOR with its kind intact, so a 16-bit integer comes back as a 16-bit
// integer and Unassigned stays distinct from Null. Kinds: Unassigned (undefined), Null (null),
// Boolean, 16-, 32- and 64-bit integers, double, text, date-time, bytes and arrays of these.
// A value of any other kind raises ConversionError naming the kind; it is never guessed.
QCborValue toCbor(const QVariant &value);
QVariant fromCbor(const QCborValue &value);

} // namespace quenza::variant
