#pragma once

#include <QVariant>
#include <QVariantList>

namespace quenza {

// The variants of the original platform over QVariant:
//  - Unassigned (a variant never given a value) is an invalid QVariant;
//  - Null (a value known to be empty, a database NULL) is a QVariant holding std::nullptr_t;
//  - a variant array is a QVariantList, indexed from 0, whose high bound is its size - 1.
namespace variant {

QVariant unassigned();
QVariant null();

bool isUnassigned(const QVariant &value);
bool isNull(const QVariant &value);
// Unassigned or Null: the cases the original treats as "no value".
bool isEmpty(const QVariant &value);

bool isArray(const QVariant &value);
// High bound of a variant array: -1 when empty. A value that is no array has no bounds and raises
// a conversion error.
qsizetype highBound(const QVariant &array);

// Conversions as the original platform does them; each raises ConversionError on a value that
// cannot be converted, naming the value.
// Null and Unassigned give empty text; dates and times are written with the process format settings.
QString toText(const QVariant &value);
qint64 toInteger(const QVariant &value); // whole numbers and decimal texts (blanks around allowed)
// As toInteger, for a 32-bit integer (a company code, a count): a value outside int's range is
// refused rather than wrapped into another number.
int toInt(const QVariant &value);
double toDouble(const QVariant &value);
bool toBoolean(const QVariant &value);

} // namespace variant
} // namespace quenza
