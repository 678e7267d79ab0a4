#pragma once

#include "platform/FormatSettings.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace quenza {

// Dates and times as text, with the platform's format tokens. Letters are read in any case:
//   d dd ddd dddd     day; with leading zero; short day name; long day name
//   ddddd dddddd      the short date format; the long date format
//   m mm mmm mmmm     month; with leading zero; short month name; long month name. Right after an
//                     hour token (h, hh; blanks, separators and quoted text may come between) m and
//                     mm mean the minute instead.
//   yy yyyy           two-digit year; four-digit year
//   h hh n nn s ss    hour, minute, second; with leading zero
//   z zzz             milliseconds; with leading zeros
//   t tt              the short time format; the long time format
//   c                 the short date format, then a blank and the long time format unless the time
//                     is exactly midnight (an empty format means "c")
//   am/pm a/p ampm    12-hour clock for the hour before it; the marker in the case written, or the
//                     settings' AM and PM texts for "ampm"
//   /  :              the date separator; the time separator
//   "..."  '...'      literal text
// Any other character stands for itself.
//
// The reading functions follow the short date format: the order of day, month and year is the
// order of the first d, m and y in it, and the pieces are separated by the date separator (or by
// the separator the format itself writes, as in "yyyy-mm-dd"); blanks around the pieces are
// ignored. Day and month alone mean the current year. A year of one or two digits is placed by the
// two-digit-year window. A format without separators ("yyyymmdd") also reads its own digit runs.

// The date whose value is zero on the platform (30 December 1899): the date of a time read alone.
QDate zeroDate();

// An invalid value formats as the zero date at midnight.
QString formatDateTime(const QString &format, const QDateTime &value,
                       const FormatSettings &settings = formatSettings());
QString dateToStr(const QDate &date, const FormatSettings &settings = formatSettings());
QString timeToStr(const QTime &time, const FormatSettings &settings = formatSettings());
// The date and, unless it is exactly midnight, the time.
QString dateTimeToStr(const QDateTime &value, const FormatSettings &settings = formatSettings());

// Each raises ConversionError naming the text: "'31/02/2024' is not a valid date".
QDate strToDate(const QString &text, const FormatSettings &settings = formatSettings());
// "'x' is not a valid time". Hours, minutes and seconds joined by the time separator, then
// optionally "." and milliseconds, and an AM or PM marker.
QTime strToTime(const QString &text, const FormatSettings &settings = formatSettings());
// "'x' is not a valid date and time". A date, optionally followed by a time; a time alone is taken
// on the zero date.
QDateTime strToDateTime(const QString &text, const FormatSettings &settings = formatSettings());

// The same readings without an error: nothing when the text is no date (time, date and time).
std::optional<QDate> tryStrToDate(const QString &text, const FormatSettings &settings = formatSettings());
std::optional<QTime> tryStrToTime(const QString &text, const FormatSettings &settings = formatSettings());
std::optional<QDateTime> tryStrToDateTime(const QString &text, const FormatSettings &settings = formatSettings());

} // namespace quenza
