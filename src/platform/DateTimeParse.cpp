// Reading dates and times the way the short date format and the time separator say (declared in
// DateTimeText.h).
#include "platform/DateTimeText.h"

#include "platform/Errors.h"

#include <QList>

namespace quenza {

namespace {

// The longest digit run accepted for a piece of a separated date; a five-digit run is refused, not
// split.
constexpr int MaxDigits = 4;

// Covers tabs and the other control characters as well as the space, but not the no-break space.
bool isBlank(QChar c) {
    return c.unicode() <= u' ';
}
// ASCII digits only, which the subtraction of '0' in Scanner::number() relies on.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// What the short date format says about reading a date.
struct DateLayout {
    QString order;      // "DMY", "MDY", "YMD", ...: the order of the pieces
    QString separators; // characters accepted between the pieces
    QList<int> widths;  // digits per piece, for a format that writes no separators
    // Set by three or more Ms. A number is still accepted in the month's place.
    bool monthNames = false;
};

// Derives the reading rules from the format, run by run. "dd/mm/yyyy" gives the order DMY and no
// widths; "yyyymmdd" gives YMD with the widths 4, 2 and 2.
DateLayout layoutOf(const FormatSettings &settings) {
    const QString &format = settings.shortDateFormat;
    DateLayout layout;
    layout.separators = settings.dateSeparator;
    // Stays true while the format consists of day, month and year letters alone; only then can the
    // text be cut by widths.
    bool compact = true;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        const QChar letter = c.toUpper();
        qsizetype count = 1;
        while (i + count < format.size() && format[i + count].toUpper() == letter)
            ++count;
        if (c == u'"' || c == u'\'') {
            const qsizetype close = format.indexOf(c, i + 1);
            i = close < 0 ? format.size() : close + 1;
            compact = false;
            continue;
        }
        if (letter == u'D' || letter == u'M' || letter == u'Y') {
            // A piece counts where it first appears, so the weekday in "ddd dd/mm/yyyy" does not
            // add a second D.
            if (!layout.order.contains(letter)) {
                layout.order += letter;
                layout.widths.append(letter == u'Y' && count > 2 ? 4 : 2);
            }
            if (letter == u'M' && count >= 3)
                layout.monthNames = true;
        } else if (c == u'/') {
            // The slash stands for the date separator, which is in the list already, so the slash
            // itself is not added.
            compact = false;
        } else if (!isBlank(c) && !c.isLetterOrNumber()) {
            // Other punctuation in the format is accepted in addition to the date separator:
            // "dd.mm.yyyy" adds the dot.
            compact = false;
            if (!layout.separators.contains(c))
                layout.separators += c;
        } else {
            compact = false;
        }
        i += count;
    }
    // Pieces the format lacks go to the end, so the order always has three letters and scanDate()
    // may index it from 0 to 2. "mm/yy" becomes MYD.
    for (const QChar piece : {u'D', u'M', u'Y'}) {
        if (!layout.order.contains(piece))
            layout.order += piece;
    }
    // Widths are of use only when all three pieces have one; "yyyymm" loses its two here.
    if (!compact || layout.widths.size() != 3)
        layout.widths.clear();
    return layout;
}

// A cursor over the text being read. The reading methods skip leading blanks, and a failed one may
// leave the cursor moved, so a caller that needs the old place must save and rewind it. The text
// is held by reference and must outlive the scanner.
class Scanner {
public:
    explicit Scanner(const QString &text)
        : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    qsizetype position() const { return m_pos; }
    void rewind(qsizetype position) { m_pos = position; }

    void skipBlanks() {
        while (!atEnd() && isBlank(m_text[m_pos]))
            ++m_pos;
    }
    bool skipOneOf(const QString &characters) {
        skipBlanks();
        if (atEnd() || !characters.contains(m_text[m_pos]))
            return false;
        ++m_pos;
        return true;
    }
    // Reads a run of one to maxDigits decimal digits; returns the value and how many digits were
    // read. A longer run is no number, unless the digits run on into the next piece (fixed widths).
    enum class Run { Whole, MayContinue };
    std::optional<int> number(int maxDigits, int *digits = nullptr, Run run = Run::Whole) {
        skipBlanks();
        int value = 0;
        int read = 0;
        while (!atEnd() && isDigit(m_text[m_pos])) {
            // Reached when a further digit follows a full run: with a limit of 4, "20240315" is
            // refused as a whole number, but yields 2024 and stops before "0315" when the digits
            // may continue.
            if (read == maxDigits) {
                if (run == Run::Whole)
                    return std::nullopt;
                break;
            }
            value = value * 10 + (m_text[m_pos].unicode() - u'0');
            ++read;
            ++m_pos;
        }
        if (read == 0)
            return std::nullopt;
        if (digits)
            *digits = read;
        return value;
    }
    // Counts without moving and without skipping blanks, so the caller skips them first.
    qsizetype digitsAhead() const {
        qsizetype end = m_pos;
        while (end < m_text.size() && isDigit(m_text[end]))
            ++end;
        return end - m_pos;
    }
    // The longest of the names that the text continues with, as a 1-based index.
    std::optional<int> name(const QStringList &longNames, const QStringList &shortNames) {
        skipBlanks();
        int found = 0;
        qsizetype foundLength = 0;
        for (const QStringList *names : {&longNames, &shortNames}) {
            for (int i = 0; i < names->size(); ++i) {
                const QString &candidate = names->at(i);
                // Strictly longer wins, so "June" beats "Jun" whichever list holds it, and an
                // empty name cannot match. Both lists share the numbering, so the index is the
                // month.
                if (candidate.size() > foundLength &&
                    QStringView(m_text).mid(m_pos).startsWith(candidate, Qt::CaseInsensitive)) {
                    found = i + 1;
                    foundLength = candidate.size();
                }
            }
        }
        if (found == 0)
            return std::nullopt;
        m_pos += foundLength;
        return found;
    }
    bool word(const QString &candidate) {
        skipBlanks();
        // Every text starts with the empty string, so an empty marker in the settings would
        // otherwise match everywhere.
        if (candidate.isEmpty() || !QStringView(m_text).mid(m_pos).startsWith(candidate, Qt::CaseInsensitive))
            return false;
        m_pos += candidate.size();
        return true;
    }

private:
    const QString &m_text;
    qsizetype m_pos = 0;
};

// Decides by the digits typed, not by the value: "0017" stays the year 17, while "17" is placed in
// a century.
int windowedYear(int year, int digits, const FormatSettings &settings) {
    if (digits > 2)
        return year;
    const int currentYear = QDate::currentDate().year();
    if (settings.twoDigitYearCenturyWindow <= 0)
        return currentYear / 100 * 100 + year;
    // The window is the hundred years from this start. With a setting of 50 in 2024 it starts at
    // 1974: 74 becomes 1974, while 73 gives 1973, which lies before the start and moves to 2073.
    const int windowStart = currentYear - settings.twoDigitYearCenturyWindow;
    int placed = windowStart / 100 * 100 + year;
    if (placed < windowStart)
        placed += 100;
    return placed;
}

// Reads a date from the cursor and leaves what follows to the caller. After a failure the cursor
// may stand anywhere.
std::optional<QDate> scanDate(Scanner &in, const FormatSettings &settings) {
    const DateLayout layout = layoutOf(settings);
    int day = 0;
    int month = 0;
    int year = 0;
    // Four by default, so that the current year filled in below is not put through the century
    // window.
    int yearDigits = 4;
    auto take = [&](QChar piece, int value, int digits) {
        if (piece == u'D')
            day = value;
        else if (piece == u'M')
            month = value;
        else {
            year = value;
            yearDigits = digits;
        }
    };

    in.skipBlanks();
    int total = 0;
    for (int width : layout.widths)
        total += width;
    // Fixed widths apply only if the digit run has exactly their total length: for "yyyymmdd",
    // "20240315" is 8 digits and splits into 2024, 03 and 15. Enough digits are then certain, so
    // each number can be dereferenced unchecked. Other text is read piece by piece.
    if (!layout.widths.isEmpty() && in.digitsAhead() == total) {
        for (int i = 0; i < 3; ++i) {
            int digits = 0;
            const auto value = in.number(layout.widths[i], &digits, Scanner::Run::MayContinue);
            take(layout.order[i], *value, digits);
        }
    } else {
        QList<int> values;
        QList<int> digitCounts;
        while (values.size() < 3) {
            // The month piece may be a name when the format writes one.
            const bool monthHere = layout.monthNames && layout.order[values.size()] == u'M';
            int digits = 0;
            std::optional<int> value = in.number(MaxDigits, &digits);
            if (!value && monthHere)
                value = in.name(settings.longMonthNames, settings.shortMonthNames);
            if (!value)
                return std::nullopt;
            values.append(*value);
            digitCounts.append(digits);
            if (values.size() == 3)
                break;
            // No separator ends the date, with two pieces perhaps, as in "15/3 10:30". Rewinding
            // gives back the blanks skipped, so the cursor stands right after the last piece.
            const qsizetype beforeSeparator = in.position();
            if (!in.skipOneOf(layout.separators)) {
                in.rewind(beforeSeparator);
                break;
            }
        }
        // One number is no date. This is also how "10:30" fails here, if the colon is no date
        // separator, and gets its chance as a time.
        if (values.size() < 2)
            return std::nullopt;
        if (values.size() == 3) {
            for (int i = 0; i < 3; ++i)
                take(layout.order[i], values[i], digitCounts[i]);
        } else {
            // Day and month alone, in the format's order, in the current year.
            const QString dayAndMonth = QString(layout.order).remove(u'Y');
            // YMD without its year is MD, so "3/15" is 15 March; DMY gives DM.
            take(dayAndMonth[0], values[0], 2);
            take(dayAndMonth[1], values[1], 2);
            year = QDate::currentDate().year();
        }
    }
    // The validity check also does the range checks, refusing month 13 or 30 February.
    const QDate date(windowedYear(year, yearDigits, settings), month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Reads an hour, then minutes, seconds and milliseconds, each possible only after the one before
// it.
std::optional<QTime> scanTime(Scanner &in, const FormatSettings &settings) {
    const auto hour = in.number(2);
    if (!hour)
        return std::nullopt;
    int minute = 0;
    int second = 0;
    int msec = 0;
    const bool separated = in.skipOneOf(settings.timeSeparator);
    if (separated) {
        const auto minutes = in.number(2);
        if (!minutes)
            return std::nullopt;
        minute = *minutes;
        if (in.skipOneOf(settings.timeSeparator)) {
            const auto seconds = in.number(2);
            if (!seconds)
                return std::nullopt;
            second = *seconds;
            // The digits after the point are a whole number of milliseconds, three at most.
            if (in.skipOneOf(QStringLiteral("."))) {
                const auto millis = in.number(3);
                if (!millis)
                    return std::nullopt;
                msec = *millis;
            }
        }
    }
    // The marker of the settings is tried before the plain one, and PM only if no AM was found.
    const bool am = in.word(settings.timeAMString) || in.word(QStringLiteral("AM"));
    const bool pm = !am && (in.word(settings.timePMString) || in.word(QStringLiteral("PM")));
    // A bare number is too vague for a time: "10" is refused, "10 pm" is 22:00.
    if (!separated && !am && !pm)
        return std::nullopt;
    int hour24 = *hour;
    if (am || pm) {
        if (hour24 < 1 || hour24 > 12)
            return std::nullopt;
        // The remainder turns 12 into 0 before the half day is added: 12 am is 0, 12 pm is 12 and
        // 3 pm is 15. Hours outside 1 to 12 were refused above.
        hour24 = hour24 % 12 + (pm ? 12 : 0);
    }
    const QTime time(hour24, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Lets the callers refuse text that goes on after a valid beginning; it moves the cursor past the
// blanks.
bool onlyBlanksLeft(Scanner &in) {
    in.skipBlanks();
    return in.atEnd();
}

} // namespace

std::optional<QDate> tryStrToDate(const QString &text, const FormatSettings &settings) {
    Scanner in(text);
    const auto date = scanDate(in, settings);
    if (!date || !onlyBlanksLeft(in))
        return std::nullopt;
    return date;
}

std::optional<QTime> tryStrToTime(const QString &text, const FormatSettings &settings) {
    Scanner in(text);
    const auto time = scanTime(in, settings);
    if (!time || !onlyBlanksLeft(in))
        return std::nullopt;
    return time;
}

// Tries a date first, alone or followed by a time. Once a date has been read, a rest that is no
// time refuses the whole text; the reading as a time alone is tried only when no date was found.
std::optional<QDateTime> tryStrToDateTime(const QString &text, const FormatSettings &settings) {
    Scanner in(text);
    if (const auto date = scanDate(in, settings)) {
        if (onlyBlanksLeft(in))
            return QDateTime(*date, QTime(0, 0));
        const auto time = scanTime(in, settings);
        if (!time || !onlyBlanksLeft(in))
            return std::nullopt;
        return QDateTime(*date, *time);
    }
    // Starts over from the text, because scanDate() has moved the cursor.
    if (const auto time = tryStrToTime(text, settings))
        return QDateTime(zeroDate(), *time);
    return std::nullopt;
}

// The throwing forms share the parsing of the try forms and differ only in raising ConversionError
// with the text quoted.
QDate strToDate(const QString &text, const FormatSettings &settings) {
    if (const auto date = tryStrToDate(text, settings))
        return *date;
    throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(text));
}

QTime strToTime(const QString &text, const FormatSettings &settings) {
    if (const auto time = tryStrToTime(text, settings))
        return *time;
    throw ConversionError(QStringLiteral("'%1' is not a valid time").arg(text));
}

QDateTime strToDateTime(const QString &text, const FormatSettings &settings) {
    if (const auto value = tryStrToDateTime(text, settings))
        return *value;
    throw ConversionError(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

} // namespace quenza
