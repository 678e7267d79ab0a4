/*
 * Checks the splitting of text into a list of pieces and the joining of a list back into text, for
 * delimited text with quoting and for text made of lines. The two directions have to agree:
 * joining quotes a piece where it would otherwise be read back differently. The table covers the
 * reading rules, and the tests after it cover writing, round trips and line breaks.
 */
#include "platform/DelimitedText.h"

#include <gtest/gtest.h>

using namespace quenza;
using namespace Qt::StringLiterals;

namespace {

struct SplitCase {
    const char *name;
    char delimiter;
    bool strict;
    const char *text;
    QStringList expected;
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const SplitCase &row, std::ostream *out) {
    *out << row.name;
}

class SplitDelimitedTextTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitDelimitedTextTest, ReadsThePieces) {
    const SplitCase &c = GetParam();
    DelimitedTextRules rules;
    rules.delimiter = QLatin1Char(c.delimiter);
    rules.strictDelimiter = c.strict;
    EXPECT_EQ(splitDelimitedText(QString::fromUtf8(c.text), rules), c.expected);
}

const QString Empty;
const QString Nomina = QStringLiteral("NOMINA");
const QString Enero = QStringLiteral("ENERO");

// Unless the rules are strict, blanks part pieces just as the delimiter does, so "/NOMINA ENERO/X"
// gives four pieces, the first empty because the text begins with a delimiter. A delimiter as the
// very last character adds an empty piece, but one followed by blanks does not. Inside quotes,
// blanks and delimiters are plain text and a doubled quote stands for one.
INSTANTIATE_TEST_SUITE_P(
    Pieces, SplitDelimitedTextTest,
    testing::Values(SplitCase{"LeadingDelimiterGivesEmptyPiece", '/', false, "/NOMINA/ENERO", {Empty, Nomina, Enero}},
                    SplitCase{
                        "BlanksSeparateWhenNotStrict", '/', false, "/NOMINA ENERO/X", {Empty, Nomina, Enero, u"X"_s}},
                    SplitCase{"DelimiterAloneGivesTwoEmptyPieces", '/', false, "/", {Empty, Empty}},
                    SplitCase{"EmptyPiecesBetweenDelimiters", ',', false, "a,,b", {u"a"_s, Empty, u"b"_s}},
                    SplitCase{"DelimiterAtTheVeryEndAddsOne", ',', false, "a,", {u"a"_s, Empty}},
                    SplitCase{"DelimiterBeforeTrailingBlanksAddsNone", ',', false, "a, ", {u"a"_s}},
                    SplitCase{"LeadingBlanksAndControlsSkipped", ',', false, " \t a ,\r\n b", {u"a"_s, u"b"_s}},
                    SplitCase{"QuotedPieceKeepsBlanksAndDelimiters", ',', false, "\"a b,c\",d", {u"a b,c"_s, u"d"_s}},
                    SplitCase{"DoubledQuoteStandsForOne", ',', false, "\"say \"\"hi\"\"\"", {u"say \"hi\""_s}},
                    SplitCase{"TextRightAfterClosingQuoteIsNextPiece", ',', false, "\"ab\"cd", {u"ab"_s, u"cd"_s}},
                    SplitCase{"UnclosedQuoteRunsToTheEnd", ',', false, "\"ab, c", {u"ab, c"_s}},
                    SplitCase{"EmptyQuotesGiveEmptyPiece", ',', false, "\"\"", {Empty}},
                    SplitCase{"EmptyTextGivesNothing", ',', false, "", {}},
                    SplitCase{"BlanksOnlyGiveNothing", ',', false, "   ", {}},
                    SplitCase{"StrictKeepsBlanks", '/', true, " /NOMINA ENERO/", {u" "_s, u"NOMINA ENERO"_s, Empty}}),
    [](const testing::TestParamInfo<SplitCase> &row) { return std::string(row.param.name); });

TEST(DelimitedText, WritingQuotesWhatWouldNotReadBack) {
    // An empty piece among others needs no quotes, since two delimiters in a row already read back
    // as one.
    EXPECT_EQ(joinCommaText({u"a"_s, u"b c"_s, u"d,e"_s, u"say \"hi\""_s, u""_s, u"f"_s}),
              QStringLiteral("a,\"b c\",\"d,e\",\"say \"\"hi\"\"\",,f"));
    EXPECT_EQ(joinCommaText({}), QString());
    // A list of one empty string must be quoted, because empty text reads back as an empty list.
    EXPECT_EQ(joinCommaText({QString()}), QStringLiteral("\"\""));
    // Under strict rules a blank no longer separates, so "a b" stays bare and only the piece
    // holding the delimiter is quoted.
    DelimitedTextRules strictSlash{QLatin1Char('/'), QLatin1Char('"'), true};
    EXPECT_EQ(joinDelimitedText({u"a b"_s, u"c/d"_s}, strictSlash), QStringLiteral("a b/\"c/d\""));
}

TEST(DelimitedText, CommaTextRoundTrips) {
    // These lists are the easily lost ones: empty pieces alone, in pairs or at the end, and a
    // leading tab that reading would skip if it were not quoted.
    const QList<QStringList> lists{{u"01"_s, u"02"_s, u"15"_s},
                                   {u"EMPRESA UNO"_s, u"Compañía \"Dos\""_s, u""_s, u"tres,cuatro"_s},
                                   {QString()},
                                   {QString(), QString()},
                                   {u"a"_s, QString()},
                                   {u"\ttab"_s}};
    for (const QStringList &list : lists)
        EXPECT_EQ(splitCommaText(joinCommaText(list)), list) << joinCommaText(list).toStdString();
}

TEST(DelimitedText, LineTextEndsEveryLineWithCrLf) {
    EXPECT_EQ(joinLineText({u"Select *"_s, u"from   NM_COTRA"_s}), QStringLiteral("Select *\r\nfrom   NM_COTRA\r\n"));
    EXPECT_EQ(joinLineText({}), QString());
    // Reading accepts CR LF, a lone LF and a lone CR as line ends, although writing uses only CR
    // LF.
    EXPECT_EQ(splitLineText(QStringLiteral("a\r\nb\nc\rd")), QStringList({u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    // A final break ends the last line and starts no new one; it takes a second break to add an
    // empty line.
    EXPECT_EQ(splitLineText(QStringLiteral("a\r\n")), QStringList({u"a"_s}));
    EXPECT_EQ(splitLineText(QStringLiteral("a\r\n\r\n")), QStringList({u"a"_s, u""_s}));
    EXPECT_EQ(splitLineText(QString()), QStringList());
}

} // namespace
