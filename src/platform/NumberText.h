#pragma once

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

} // namespace quenza
