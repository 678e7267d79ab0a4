#include "platform/IsoDateTime.h"

#include <algorithm>

namespace quenza::isodate {

namespace {

// The value of `count` decimal digits at `at`, or -1 when one of them is no digit.
int digits(QStringView text, qsizetype at, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

void put(char16_t *&out, int value, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10)
        out[i] = char16_t(u'0' + value % 10);
    out += count;
}

} // namespace

QString format(const QDateTime &value) {
    const Qt::TimeSpec spec = value.timeSpec();
    const QDate date = value.date();
    if (!value.isValid() || (spec != Qt::LocalTime && spec != Qt::UTC) || date.year() < 0 || date.year() > 9999)
        return value.toString(Qt::ISODateWithMs);
    const QTime time = value.time();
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
    // yyyy-MM-ddTHH:mm:ss, then optionally .zzz, then optionally Z.
    qsizetype length = text.size();
    const bool utc = length > 0 && text.back() == u'Z';
    if (utc)
        --length;
    if ((length == 19 || length == 23) && text[4] == u'-' && text[7] == u'-' && text[10] == u'T' &&
        text[13] == u':' && text[16] == u':' && (length == 19 || text[19] == u'.')) {
        const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
        const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
        const int msec = length == 23 ? digits(text, 20, 3) : 0;
        const QDate date(year, month, day);
        const QTime time(hour, minute, second, msec);
        if (std::min({year, month, day, hour, minute, second, msec}) >= 0 && date.isValid() && time.isValid())
            return utc ? QDateTime(date, time, Qt::UTC) : QDateTime(date, time);
    }
    const QString whole = text.toString();
    QDateTime value = QDateTime::fromString(whole, Qt::ISODateWithMs);
    if (!value.isValid())
        value = QDateTime::fromString(whole, Qt::ISODate);
    return value;
}

} // namespace quenza::isodate
