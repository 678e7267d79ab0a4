#pragma once

#include "platform/FormatSettings.h"

#include <QString>

#include <optional>

namespace quenza {

// Whole numbers read from text as the platform reads them: optional leading blanks, an optional
// sign, then decimal digits, or hexadecimal digits after "$" or "0x". Nothing may follow.

// Raises ConversionError "'x' is not a valid integer value" for a text that is no number or does
// not fit.
int strToInt(const QString &text);
qint64 strToInt64(const QString &text);

std::optional<qint64> tryStrToInt64(const QString &text);

// Writes a number with a platform float format such as "#,###" or "#,##0.00":
//   0     a digit, written also when the number has none there (leading or trailing zero)
//   #     a digit, written only when the number has one there
//   .     the decimal separator; the number is rounded (half away from zero) to the digits after it
//   ,     anywhere before the decimal point: group the whole digits by thousands
//   "..." '...' and any other character: literal text before or after the number
// Up to three sections separated by ";" apply to positive, negative and zero values; without a
// negative section a minus sign is written before the positive one. "#,###" writes 0 as nothing,
// as the platform does. An empty format writes the number with up to 15 significant digits.
// Separators come from the settings (thousandSeparator, decimalSeparator).
QString formatFloat(const QString &format, double value, const FormatSettings &settings = formatSettings());

} // namespace quenza
