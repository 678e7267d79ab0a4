// Writing dates and times with the platform's format tokens (declared in DateTimeText.h).
#include "platform/DateTimeText.h"

namespace quenza {

namespace {

// Short and long date formats, time formats and "c" may name one another; like the platform, only
// two levels of such nesting are expanded, so that a format naming itself cannot recurse forever.
constexpr int MaxNesting = 2;

// Only ASCII letters form tokens and runs; letters of other scripts are copied to the output one
// by one.
bool isAsciiLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Pads to two digits, 5 becoming "05"; a longer number is not cut.
QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

bool startsWithNoCase(QStringView text, qsizetype at, QStringView word) {
    return text.mid(at).startsWith(word, Qt::CaseInsensitive);
}

// Expands one format for one date and time. append() walks the format and comes back to itself
// through appendNested() when a token stands for one of the formats in the settings. The output
// accumulates in m_out, which write() does not clear, so a writer serves for one call; the
// settings are held by reference and must outlive it.
class DateTimeWriter {
public:
    DateTimeWriter(const QDate &date, const QTime &time, const FormatSettings &settings)
        : m_date(date)
        , m_time(time)
        , m_settings(settings) {}

    QString write(const QString &format) {
        append(format.isEmpty() ? QStringLiteral("c") : format, 0);
        return m_out;
    }

private:
    void append(QStringView format, int level);
    // At the limit the token writes nothing. A short date format of "ddddd" is entered at levels
    // 0, 1 and 2 and then stops, with empty output.
    void appendNested(const QString &format, int level) {
        if (level < MaxNesting)
            append(format, level + 1);
    }
    void appendDateAndTime(int level) {
        appendNested(m_settings.shortDateFormat, level);
        // Midnight counts as "no time", so "c" then writes the date alone.
        if (m_time != QTime(0, 0)) {
            m_out += QLatin1Char(' ');
            appendNested(m_settings.longTimeFormat, level);
        }
    }
    // An am/pm marker later in the format (before the next hour token) makes the hour 12-hour.
    static bool twelveHourClockFollows(QStringView format, qsizetype from);
    // Writes the am/pm marker at `at`, if one starts there, and returns its length (0 if none).
    qsizetype appendMarker(QStringView format, qsizetype at);

    QDate m_date;
    QTime m_time;
    const FormatSettings &m_settings;
    QString m_out;
};

// Looks ahead from the end of an hour token. Quoted text is skipped, since letters in it are
// literal, and the next hour token ends the search: in "h am/pm hh" the first hour is 12-hour and
// the second 24-hour.
bool DateTimeWriter::twelveHourClockFollows(QStringView format, qsizetype from) {
    for (qsizetype i = from; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype close = format.indexOf(c, i + 1);
            if (close < 0)
                return false;
            i = close;
        } else if (c == u'h' || c == u'H') {
            return false;
        } else if (startsWithNoCase(format, i, u"am/pm") || startsWithNoCase(format, i, u"a/p") ||
                   startsWithNoCase(format, i, u"ampm")) {
            return true;
        }
    }
    return false;
}

// The first two forms copy their letters from the format and so keep its case: "AM/pm" writes "AM"
// before noon and "pm" from noon on. The third takes the texts of the settings.
qsizetype DateTimeWriter::appendMarker(QStringView format, qsizetype at) {
    const bool morning = m_time.hour() < 12;
    if (startsWithNoCase(format, at, u"am/pm")) {
        m_out += morning ? format.mid(at, 2) : format.mid(at + 3, 2);
        return 5;
    }
    if (startsWithNoCase(format, at, u"a/p")) {
        m_out += morning ? format[at] : format[at + 2];
        return 3;
    }
    if (startsWithNoCase(format, at, u"ampm")) {
        m_out += morning ? m_settings.timeAMString : m_settings.timePMString;
        return 4;
    }
    return 0;
}

void DateTimeWriter::append(QStringView format, int level) {
    QChar lastLetter = u' ';
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar starter = format[i];
        QChar token = starter.toUpper();
        if (isAsciiLetter(token)) {
            // An m whose preceding letter token was the hour means minutes: in "hh:mm" the colon
            // is no letter, so H is still the last one. The token is then stored as N, which makes
            // a further m a month again.
            if (token == u'M' && lastLetter == u'H')
                token = u'N';
            lastLetter = token;
        }
        // A run of the same letter, in either case, is one token whose length picks the form;
        // other characters are taken singly.
        qsizetype count = 1;
        if (isAsciiLetter(starter)) {
            while (i + count < format.size() && format[i + count].toUpper() == starter.toUpper())
                ++count;
        }

        switch (token.unicode()) {
        case u'Y':
            // Four digits at least: year 17 written "17" would read back as 2017.
            m_out += count <= 2 ? twoDigits(m_date.year() % 100)
                                : QStringLiteral("%1").arg(m_date.year(), 4, 10, QLatin1Char('0'));
            break;
        // The name lists start with January. value() gives an empty string when a list is too
        // short, where indexing would be out of range.
        case u'M':
            if (count == 1)
                m_out += QString::number(m_date.month());
            else if (count == 2)
                m_out += twoDigits(m_date.month());
            else
                m_out +=
                    (count == 3 ? m_settings.shortMonthNames : m_settings.longMonthNames).value(m_date.month() - 1);
            break;
        // One to four letters write the day, five the short date format, six or more the long one.
        // Qt numbers the weekdays from Monday = 1, so the name lists must start with Monday.
        case u'D':
            if (count == 1)
                m_out += QString::number(m_date.day());
            else if (count == 2)
                m_out += twoDigits(m_date.day());
            else if (count == 3)
                m_out += m_settings.shortDayNames.value(m_date.dayOfWeek() - 1);
            else if (count == 4)
                m_out += m_settings.longDayNames.value(m_date.dayOfWeek() - 1);
            else
                appendNested(count == 5 ? m_settings.shortDateFormat : m_settings.longDateFormat, level);
            break;
        case u'H': {
            int hour = m_time.hour();
            if (twelveHourClockFollows(format, i + count)) {
                // On the 12-hour clock 0 becomes 12, 12 stays 12 and 13 becomes 1.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            m_out += count == 1 ? QString::number(hour) : twoDigits(hour);
            break;
        }
        case u'N':
            m_out += count == 1 ? QString::number(m_time.minute()) : twoDigits(m_time.minute());
            break;
        case u'S':
            m_out += count == 1 ? QString::number(m_time.second()) : twoDigits(m_time.second());
            break;
        // Seven milliseconds are "7" for one letter and "007" for more.
        case u'Z':
            m_out += count == 1 ? QString::number(m_time.msec())
                                : QStringLiteral("%1").arg(m_time.msec(), 3, 10, QLatin1Char('0'));
            break;
        case u'T':
            appendNested(count == 1 ? m_settings.shortTimeFormat : m_settings.longTimeFormat, level);
            break;
        case u'C':
            appendDateAndTime(level);
            break;
        case u'A':
            // The marker's length replaces the run length, so "am/pm" advances by 5 and not by the
            // single a. Without a marker the letters are copied as they stand.
            if (const qsizetype length = appendMarker(format, i)) {
                count = length;
            } else {
                m_out += format.mid(i, count);
            }
            break;
        case u'/':
            m_out += m_settings.dateSeparator;
            break;
        case u':':
            m_out += m_settings.timeSeparator;
            break;
        case u'"':
        case u'\'': {
            // The text between the quotes is copied and both quotes are passed over: 'at' writes
            // two characters and advances by four. Without a closing quote the rest of the format
            // is literal.
            const qsizetype close = format.indexOf(starter, i + 1);
            const qsizetype end = close < 0 ? format.size() : close;
            m_out += format.mid(i + 1, end - i - 1);
            count = (close < 0 ? end : end + 1) - i;
            break;
        }
        default:
            m_out += format.mid(i, count);
        }
        // Each case leaves the count at one or more, so the loop always moves on.
        i += count;
    }
}

} // namespace

// Stands in where a value has no date: for invalid input when writing, and for a time read without
// a date.
QDate zeroDate() {
    return QDate(1899, 12, 30);
}

QString formatDateTime(const QString &format, const QDateTime &value, const FormatSettings &settings) {
    if (!value.isValid())
        return DateTimeWriter(zeroDate(), QTime(0, 0), settings).write(format);
    return DateTimeWriter(value.date(), value.time(), settings).write(format);
}

QString dateToStr(const QDate &date, const FormatSettings &settings) {
    // "ddddd" reaches the short date format at level 1, which leaves that format one more level of
    // nesting.
    return DateTimeWriter(date.isValid() ? date : zeroDate(), QTime(0, 0), settings).write(QStringLiteral("ddddd"));
}

QString timeToStr(const QTime &time, const FormatSettings &settings) {
    // Unlike "c", this writes midnight too, and an invalid time is written as midnight.
    return DateTimeWriter(zeroDate(), time.isValid() ? time : QTime(0, 0), settings).write(QStringLiteral("tt"));
}

QString dateTimeToStr(const QDateTime &value, const FormatSettings &settings) {
    return formatDateTime(QStringLiteral("c"), value, settings);
}

} // namespace quenza
