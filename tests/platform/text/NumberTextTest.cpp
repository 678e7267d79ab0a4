/*
 * Checks the reading of integers from text and the writing of floating-point numbers through
 * placeholder formats.
 */
#include "platform/Errors.h"
#include "platform/NumberText.h"

#include <limits>

#include <gtest/gtest.h>

using namespace quenza;
using namespace Qt::StringLiterals;

namespace {

TEST(NumberText, ReadsWholeNumbers) {
    EXPECT_EQ(strToInt(u"12"_s), 12);
    EXPECT_EQ(strToInt(u"  -7"_s), -7);
    EXPECT_EQ(strToInt(u"+0012"_s), 12);
    // Both $ and 0x introduce hexadecimal digits: 1F is 16 + 15 = 31.
    EXPECT_EQ(strToInt(u"$1F"_s), 31);
    EXPECT_EQ(strToInt(u"0x10"_s), 16);
    EXPECT_EQ(strToInt(u"-2147483648"_s), -2147483648LL);
    EXPECT_EQ(strToInt64(u"3000000000"_s), 3000000000LL);
    EXPECT_EQ(strToInt64(u"-9223372036854775808"_s), std::numeric_limits<qint64>::min());
}

TEST(NumberText, TextThatIsNoIntegerRaisesNamingTheText) {
    // Leading blanks are accepted but trailing ones are not, and 2147483648 is one above the
    // 32-bit maximum.
    for (const QString &text : {u"12A"_s, u""_s, u"12 "_s, u"1.5"_s, u"--1"_s, u"$"_s, u"2147483648"_s, u"x"_s}) {
        try {
            strToInt(text);
            ADD_FAILURE() << "read as an integer: " << text.toStdString();
        } catch (const ConversionError &error) {
            EXPECT_EQ(error.message(), u"'%1' is not a valid integer value"_s.arg(text));
        }
    }
    EXPECT_FALSE(tryStrToInt64(u"9223372036854775808"_s).has_value());
}

} // namespace

namespace {

struct FloatCase {
    const char *format;
    double value;
    const char *expected;
};

TEST(NumberText, FormatsFloatsWithPlaceholders) {
    FormatSettings settings;
    settings.thousandSeparator = u'.';
    settings.decimalSeparator = u',';
    // In a format, the comma asks for grouping and the point marks the decimals, whatever
    // characters the settings then write. A # drops needless zeros, so 0 under #,### gives empty
    // text. Halves round away from zero: -2.25 becomes -2,3. Sections stand for positive, negative
    // and zero, and the rounded value counts: 0.2 rounds to 0 and picks 'cero', while -0.01 loses
    // its minus sign.
    const FloatCase cases[] = {
        {"#,###", 16384000.0 / 1024, "16.000"},
        {"#,###", 1234567.4, "1.234.567"},
        {"#,###", 0, ""},
        {"#,#", 999.5, "1.000"},
        {"#,#", -1.0 / 1024 / 1024, ""},
        {"#,##0.00", 1234.5, "1.234,50"},
        {"0.##", 3.14159, "3,14"},
        {"0.##", 3.1, "3,1"},
        {"000", 7, "007"},
        {"#,##0 'KB'", 2048, "2.048 KB"},
        {"0.0", -2.25, "-2,3"},
        {"0;(0)", -5, "(5)"},
        {"0;(0);'cero'", 0.2, "cero"},
        {"0.0", -0.01, "0,0"},
        {"", 2.5, "2,5"},
    };
    for (const FloatCase &c : cases) {
        EXPECT_EQ(formatFloat(QString::fromUtf8(c.format), c.value, settings), QString::fromUtf8(c.expected))
            << c.format << " " << c.value;
    }
}

} // namespace
