/*
 * Checks the conversion of dates and times to text and back, driven by format strings held in
 * FormatSettings. Two parameterised tables run the plain cases: one writes a date-time with a
 * given format, the other reads text under a given short date format. The remaining tests cover
 * what a row cannot express, such as error messages, the year window that moves with today's date,
 * and the settings shared by the whole process, which a test must put back after changing them.
 */
#include "platform/DateTimeText.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

using namespace quenza;

namespace {

// Day 1, month 2, hour 9, minute 5, second 7 and millisecond 42 all differ, so a token that writes
// the wrong part shows up in the result.
const QDateTime Sample(QDate(2024, 2, 1), QTime(9, 5, 7, 42)); // a Thursday

struct FormatCase {
    // Also becomes the suffix of the test's name, so it must be unique within the table and hold
    // only characters that GoogleTest allows there.
    const char *name;
    const char *format;
    QDateTime value;
    const char *expected;
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const FormatCase &row, std::ostream *out) {
    *out << row.name;
}

class FormatDateTimeTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatDateTimeTest, WritesTheTokens) {
    const FormatCase &c = GetParam();
    EXPECT_EQ(formatDateTime(QString::fromUtf8(c.format), c.value, FormatSettings()), QString::fromUtf8(c.expected));
}

// The letter m is a month or a minute by context. After an hour it means minutes, even across a
// literal, so hh:mm gives 09:05; in hh:nn mm the n has already taken the minutes, so mm is the
// month, 02. An am/pm token changes the hour written before it: 15:30 becomes 03:30 PM, and ten
// past midnight has hour 12. An invalid date-time is written as the zero date, 30/12/1899.
INSTANTIATE_TEST_SUITE_P(
    Tokens, FormatDateTimeTest,
    testing::Values(FormatCase{"ShortDate", "dd/mm/yyyy", Sample, "01/02/2024"},
                    FormatCase{"MixedCaseLetters", "dd/MM/YYYY", Sample, "01/02/2024"},
                    FormatCase{"NoLeadingZeros", "d/m/yy", Sample, "1/2/24"},
                    FormatCase{"LongTime", "hh:nn:ss", Sample, "09:05:07"},
                    FormatCase{"ShortTimeParts", "h:n:s", Sample, "9:5:7"},
                    FormatCase{"MinutesAfterHour", "hh:mm", Sample, "09:05"},
                    FormatCase{"MinutesAfterHourAcrossLiteral", "h 'h' m", Sample, "9 h 5"},
                    FormatCase{"MonthAfterMinutes", "hh:nn mm", Sample, "09:05 02"},
                    FormatCase{"MonthBeforeHour", "mm hh", Sample, "02 09"},
                    FormatCase{"BackupFolderName", "[ddmmyyyy hh-mm-ss]", Sample, "[01022024 09-05-07]"},
                    FormatCase{"Milliseconds", "ss.zzz z", Sample, "07.042 42"},
                    FormatCase{"MonthAndDayNames", "ddd dddd mmm mmmm", Sample, "Thu Thursday Feb February"},
                    FormatCase{"QuotedLiterals", "'day' d \"of\" m", Sample, "day 1 of 2"},
                    FormatCase{"UnclosedQuoteRunsToTheEnd", "d 'rest", Sample, "1 rest"},
                    FormatCase{"OtherCharactersStandForThemselves", "yyyy-mm-dd[x]", Sample, "2024-02-01[x]"},
                    FormatCase{"FourDigitYearBeforeOneThousand", "yyyy yy", QDateTime(QDate(17, 2, 2), QTime(0, 0)),
                               "0017 17"},
                    FormatCase{"TwelveHourMorning", "h:nn am/pm", Sample, "9:05 am"},
                    FormatCase{"TwelveHourAfternoonUpperCase", "hh:nn AM/PM",
                               QDateTime(QDate(2024, 2, 1), QTime(15, 30)), "03:30 PM"},
                    FormatCase{"TwelveHourMidnightIsTwelve", "h a/p", QDateTime(QDate(2024, 2, 1), QTime(0, 10)),
                               "12 a"},
                    FormatCase{"AmPmTexts", "h ampm", QDateTime(QDate(2024, 2, 1), QTime(13, 0)), "1 PM"},
                    FormatCase{"NestedFormats", "ddddd tt", Sample, "01/02/2024 09:05:07"},
                    FormatCase{"EmptyFormatIsDateAndTime", "", Sample, "01/02/2024 09:05:07"},
                    FormatCase{"InvalidValueIsTheZeroDate", "dd/mm/yyyy hh:nn", QDateTime(), "30/12/1899 00:00"}),
    [](const testing::TestParamInfo<FormatCase> &row) { return std::string(row.param.name); });

// In a format, / and : are placeholders for the configured separators, so the same format string
// gives 01-02-2024 09.05 here.
TEST(DateTimeText, SeparatorsComeFromTheSettings) {
    FormatSettings settings;
    settings.dateSeparator = QLatin1Char('-');
    settings.timeSeparator = QLatin1Char('.');
    EXPECT_EQ(formatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), Sample, settings), QStringLiteral("01-02-2024 09.05"));
}

TEST(DateTimeText, DateTimeToStrLeavesOutMidnight) {
    const FormatSettings settings;
    EXPECT_EQ(dateTimeToStr(QDateTime(QDate(2014, 3, 12), QTime(10, 15, 7)), settings),
              QStringLiteral("12/03/2014 10:15:07"));
    // Only the combined form drops a midnight time; timeToStr below still writes it in full.
    EXPECT_EQ(dateTimeToStr(QDateTime(QDate(2014, 3, 12), QTime(0, 0)), settings), QStringLiteral("12/03/2014"));
    EXPECT_EQ(dateToStr(QDate(2014, 3, 12), settings), QStringLiteral("12/03/2014"));
    EXPECT_EQ(timeToStr(QTime(0, 0), settings), QStringLiteral("00:00:00"));
}

TEST(DateTimeText, FormatsNamingEachOtherDoNotRecurseForever) {
    FormatSettings settings;
    settings.shortDateFormat = QStringLiteral("c");
    // Since tt writes the long time format, this format names itself, and unlimited expansion
    // would exhaust the stack. The test asks only that the call returns without throwing and
    // leaves the resulting text open.
    settings.longTimeFormat = QStringLiteral("tt");
    EXPECT_NO_THROW(dateTimeToStr(Sample, settings));
}

struct ReadCase {
    const char *name;
    // Gives the order of the pieces in the text, and for formats without separators also their
    // widths.
    const char *shortDateFormat;
    const char *text;
    QDate expected;
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const ReadCase &row, std::ostream *out) {
    *out << row.name;
}

class StrToDateTest : public testing::TestWithParam<ReadCase> {};

TEST_P(StrToDateTest, ReadsInTheShortDateOrder) {
    const ReadCase &c = GetParam();
    FormatSettings settings;
    settings.shortDateFormat = QString::fromUtf8(c.shortDateFormat);
    EXPECT_EQ(strToDate(QString::fromUtf8(c.text), settings), c.expected);
}

// The format decides which piece is which: 02/01/2024 under mm/dd/yyyy and 01/02/2024 under
// dd/mm/yyyy are both 1 February. Without separators the text is cut by the widths in the format,
// so 20240102 under yyyyddmm is year 2024, day 01, month 02. A format written with - accepts both
// - and the configured date separator. The year 24 is read as 2024, but 0024 has four digits and
// stays the year 24.
INSTANTIATE_TEST_SUITE_P(
    Dates, StrToDateTest,
    testing::Values(ReadCase{"DayMonthYear", "dd/mm/yyyy", "01/02/2024", QDate(2024, 2, 1)},
                    ReadCase{"ShortPiecesAndTwoDigitYear", "dd/mm/yyyy", "1/2/24", QDate(2024, 2, 1)},
                    ReadCase{"MixedCaseFormat", "dd/MM/yyyy", "1/2/24", QDate(2024, 2, 1)},
                    ReadCase{"BlanksAroundPieces", "dd/mm/yyyy", " 1 / 2 / 2024 ", QDate(2024, 2, 1)},
                    ReadCase{"MonthDayYear", "mm/dd/yyyy", "02/01/2024", QDate(2024, 2, 1)},
                    ReadCase{"YearMonthDay", "yyyy/mm/dd", "2024/02/01", QDate(2024, 2, 1)},
                    ReadCase{"FormatSeparatorAccepted", "yyyy-mm-dd", "2024-02-01", QDate(2024, 2, 1)},
                    ReadCase{"DateSeparatorStillAccepted", "yyyy-mm-dd", "2024/02/01", QDate(2024, 2, 1)},
                    ReadCase{"CompactFormat", "yyyymmdd", "20240201", QDate(2024, 2, 1)},
                    ReadCase{"CompactYearDayMonth", "yyyyddmm", "20240102", QDate(2024, 2, 1)},
                    ReadCase{"MonthNames", "yyyy/mmm/dd", "2024/Feb/01", QDate(2024, 2, 1)},
                    ReadCase{"LongMonthNamesAnyCase", "yyyy-mmm-dd", "2024-FEBRUARY-01", QDate(2024, 2, 1)},
                    ReadCase{"LeapDay", "dd/mm/yyyy", "29/02/2024", QDate(2024, 2, 29)},
                    ReadCase{"FourDigitYearIsNotWindowed", "dd/mm/yyyy", "01/01/0024", QDate(24, 1, 1)}),
    [](const testing::TestParamInfo<ReadCase> &row) { return std::string(row.param.name); });

TEST(DateTimeText, DayAndMonthAloneMeanTheCurrentYear) {
    // The missing year comes from the clock, so the expected date is computed as well.
    EXPECT_EQ(strToDate(QStringLiteral("1/2"), FormatSettings()), QDate(QDate::currentDate().year(), 2, 1));
}

TEST(DateTimeText, TwoDigitYearsFallInTheWindowStartingFiftyYearsBack) {
    const FormatSettings settings;
    // The window covers a hundred years. If the current year were 2024 it would run from 1974 to
    // 2073, so 74 would mean 1974 and 73 would mean 2073. The checks below take its first, last
    // and second year, computed from the clock so that they hold in any year.
    const int windowStart = QDate::currentDate().year() - 50;
    auto yearOf = [&](int twoDigits) {
        // Pads to two digits, so that 5 is passed as 05.
        return strToDate(QStringLiteral("01/01/%1").arg(twoDigits, 2, 10, QLatin1Char('0')), settings).year();
    };
    EXPECT_EQ(yearOf(windowStart % 100), windowStart);
    EXPECT_EQ(yearOf((windowStart + 99) % 100), windowStart + 99);
    EXPECT_EQ(yearOf((windowStart + 1) % 100), windowStart + 1);
}

TEST(DateTimeText, TextThatIsNoDateRaisesNamingTheText) {
    const FormatSettings settings;
    // Covers days and months out of range, a day the month does not have, missing, surplus and
    // overlong pieces, and trailing text. The last entry fails because the default format and date
    // separator both use / and so give - no meaning.
    for (const char *text : {"31/02/2024", "Unknown", "", "1", "1/2/", "1/2/2024 x", "32/01/2024", "01/13/2024",
                             "1/2/24/5", "123456/1/2024", "1-2-2024"}) {
        const QString input = QString::fromUtf8(text);
        try {
            strToDate(input, settings);
            // Records the failure without leaving the test, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "read as a date: " << text;
        } catch (const ConversionError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("'%1' is not a valid date").arg(input));
        }
        // The try form must reject the same texts, with an empty result in place of the exception.
        EXPECT_FALSE(tryStrToDate(input, settings).has_value()) << text;
    }
}

TEST(DateTimeText, WrittenDatesReadBackUnderEveryOfferedFormat) {
    const QDate date(2025, 3, 3);
    // Under d/m/yy the date is written 3/3/25, so it comes back as 2025 only through the two-digit
    // year window.
    for (const char *format : {"mm/dd/yyyy", "dd/mm/yyyy", "yyyy/mm/dd", "yyyy-mm-dd", "yyyy/mmm/dd", "yyyy-mmm-dd",
                               "yyyymmdd", "yyyyddmm", "d/m/yy"}) {
        FormatSettings settings;
        settings.shortDateFormat = QString::fromUtf8(format);
        EXPECT_EQ(strToDate(dateToStr(date, settings), settings), date) << format;
    }
}

TEST(DateTimeText, ReadsTimes) {
    const FormatSettings settings;
    EXPECT_EQ(strToTime(QStringLiteral("10:15:07"), settings), QTime(10, 15, 7));
    EXPECT_EQ(strToTime(QStringLiteral("10:15"), settings), QTime(10, 15));
    EXPECT_EQ(strToTime(QStringLiteral("10:15:07.250"), settings), QTime(10, 15, 7, 250));
    EXPECT_EQ(strToTime(QStringLiteral("3 PM"), settings), QTime(15, 0));
    EXPECT_EQ(strToTime(QStringLiteral("12:30 am"), settings), QTime(0, 30));
    // A lone hour is no time unless am or pm follows, so 10 fails although 3 PM is read above.
    // With such a marker the hour must fit a twelve-hour clock, which rules out 13 PM.
    for (const char *text : {"10", "24:00", "10:60", "13 PM", "10:", "x"}) {
        const QString input = QString::fromUtf8(text);
        try {
            strToTime(input, settings);
            ADD_FAILURE() << "read as a time: " << text;
        } catch (const ConversionError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("'%1' is not a valid time").arg(input));
        }
    }
}

TEST(DateTimeText, ReadsDateAndTime) {
    const FormatSettings settings;
    EXPECT_EQ(strToDateTime(QStringLiteral("12/03/2014 10:15:07"), settings),
              QDateTime(QDate(2014, 3, 12), QTime(10, 15, 7)));
    EXPECT_EQ(strToDateTime(QStringLiteral("12/03/2014"), settings), QDateTime(QDate(2014, 3, 12), QTime(0, 0)));
    // A time alone is placed on the zero date, the same day an invalid date-time is written as.
    EXPECT_EQ(strToDateTime(QStringLiteral("10:15"), settings), QDateTime(zeroDate(), QTime(10, 15)));
    // The date part is readable, but a bad time makes the whole text fail.
    EXPECT_FALSE(tryStrToDateTime(QStringLiteral("12/03/2014 25:00"), settings).has_value());
    try {
        strToDateTime(QStringLiteral("mañana"), settings);
        ADD_FAILURE() << "read as a date and time";
    } catch (const ConversionError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("'mañana' is not a valid date and time"));
    }
}

TEST(DateTimeText, ConversionsUseTheProcessSettingsByDefault) {
    // This has to be a copy, not a reference, because the next line changes the shared settings in
    // place. The EXPECT checks do not leave the test when they fail, so the last line still
    // restores the settings for later tests in the process.
    const FormatSettings saved = formatSettings();
    formatSettings().shortDateFormat = QStringLiteral("yyyy-mm-dd");
    EXPECT_EQ(dateToStr(QDate(2024, 2, 1)), QStringLiteral("2024-02-01"));
    EXPECT_EQ(strToDate(QStringLiteral("2024-02-01")), QDate(2024, 2, 1));
    formatSettings() = saved;
}

} // namespace
