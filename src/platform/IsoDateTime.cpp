/*
 * Converts date-times to and from ISO text, with a direct route for the fixed-width forms and Qt
 * for the rest. Both parse() overloads and parseStored() try parseCommon() first and take an
 * invalid result as the sign to go the slower way. This lets parseCommon() reject whatever it does
 * not recognise without deciding that the text is wrong.
 */
#include "platform/IsoDateTime.h"

#include <algorithm>

namespace quenza::isodate {

namespace {

// The value of `count` decimal digits at `at`, or -1 when one of them is no digit.
template <typename Char>
int digits(const Char *text, qsizetype at, int count) {
    // Signs and blanks are rejected too, and a byte of a multi-byte UTF-8 character never falls in
    // the digit range.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const auto c = char16_t(text[at + i]);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

void put(char16_t *&out, int value, int count) {
    // Fills from the last digit backwards, so 7 with a count of 3 gives 007. Digits beyond the
    // count are dropped, so the value must fit.
    for (int i = count - 1; i >= 0; --i, value /= 10)
        out[i] = char16_t(u'0' + value % 10);
    out += count;
}

// yyyy-MM-dd<separator>HH:mm:ss, then optionally .zzz, then optionally Z; an invalid QDateTime
// for any other text.
template <typename Char>
QDateTime parseCommon(const Char *text, qsizetype length, char16_t separator) {
    const bool utc = length > 0 && char16_t(text[length - 1]) == u'Z';
    if (utc)
        --length;
    const auto at = [text](qsizetype i) { return char16_t(text[i]); };
    // The length is tested first, so that at() is never called beyond the end of a short text.
    if ((length != 19 && length != 23) || at(4) != u'-' || at(7) != u'-' || at(10) != separator ||
        at(13) != u':' || at(16) != u':' || (length == 23 && at(19) != u'.'))
        return {};
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    const int msec = length == 23 ? digits(text, 20, 3) : 0;
    // One failed field is enough, as digits() returns -1 for it and no valid field is negative.
    if (std::min({year, month, day, hour, minute, second, msec}) < 0)
        return {};
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        return {};
    return utc ? QDateTime(date, time, Qt::UTC) : QDateTime(date, time);
}

} // namespace

QString format(const QDateTime &value) {
    const Qt::TimeSpec spec = value.timeSpec();
    const QDate date = value.date();
    // The direct route has room for four year digits and no offset, so other years and time specs
    // are left to Qt.
    if (!value.isValid() || (spec != Qt::LocalTime && spec != Qt::UTC) || date.year() < 0 || date.year() > 9999)
        return value.toString(Qt::ISODateWithMs);
    const QTime time = value.time();
    // 23 characters reach the milliseconds and the 24th is the Z. The buffer starts uninitialized,
    // so each position must be written below.
    QString text(spec == Qt::UTC ? 24 : 23, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    put(out, date.year(), 4);
    *out++ = u'-';
    put(out, date.month(), 2);
    *out++ = u'-';
    put(out, date.day(), 2);
    *out++ = u'T';
    put(out, time.hour(), 2);
    *out++ = u':';
    put(out, time.minute(), 2);
    *out++ = u':';
    put(out, time.second(), 2);
    *out++ = u'.';
    put(out, time.msec(), 3);
    if (spec == Qt::UTC)
        *out = u'Z';
    return text;
}

QDateTime parse(QStringView text) {
    if (const QDateTime value = parseCommon(text.utf16(), text.size(), u'T'); value.isValid())
        return value;
    const QString whole = text.toString();
    QDateTime value = QDateTime::fromString(whole, Qt::ISODateWithMs);
    if (!value.isValid())
        value = QDateTime::fromString(whole, Qt::ISODate);
    return value;
}

QDateTime parse(QByteArrayView utf8) {
    if (const QDateTime value = parseCommon(utf8.data(), utf8.size(), u'T'); value.isValid())
        return value;
    return parse(QString::fromUtf8(utf8));
}

QDateTime parseStored(QByteArrayView utf8) {
    if (const QDateTime value = parseCommon(utf8.data(), utf8.size(), u' '); value.isValid())
        return value;
    QString text = QString::fromUtf8(utf8).trimmed();
    // After trimming, position 10 is the one right behind yyyy-MM-dd. "2024-02-01 10:15" is too
    // short for the direct route and goes on as "2024-02-01T10:15".
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    return parse(text);
}

} // namespace quenza::isodate
