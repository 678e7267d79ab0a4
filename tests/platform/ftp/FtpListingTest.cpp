/*
 * Checks the parsers of FTP directory listings with tables of literal server lines. Single lines
 * go through parseMlsdLine() and parseListLine(), which give an entry or nothing; whole replies go
 * through parseListing() and parseDirectoryListing(), which also have to decide where a line ends.
 * Name and kind are compared apart from size and change time, so the line tables stay short.
 */
#include "platform/ftp/FtpListing.h"

#include <gtest/gtest.h>

using namespace quenza::ftp;
using namespace Qt::StringLiterals;

namespace {

// An expected value of std::nullopt means that the line must give no entry; label is printed when
// the row fails.
struct LineCase {
    const char *label;
    const char *line;
    std::optional<FtpEntry> expected;
};

// Size and change time keep their defaults here, which is why parsed entries pass through
// nameAndKind() before they are compared.
std::optional<FtpEntry> file(const char *name) {
    return FtpEntry{QString::fromUtf8(name), false};
}
std::optional<FtpEntry> directory(const char *name) {
    return FtpEntry{QString::fromUtf8(name), true};
}

// The entry's name and kind, which the line tables check.
std::optional<FtpEntry> nameAndKind(std::optional<FtpEntry> entry) {
    // Rebuilding the entry from two values resets the others to their defaults; an empty optional
    // passes through unchanged.
    if (entry)
        *entry = FtpEntry{entry->name, entry->isDirectory};
    return entry;
}

// The dereference holds because nameAndKind() gets a real entry here and then returns one.
QList<FtpEntry> namesAndKinds(const QList<FtpEntry> &entries) {
    QList<FtpEntry> result;
    for (const FtpEntry &entry : entries)
        result.append(*nameAndKind(entry));
    return result;
}

} // namespace

TEST(FtpListing, ReadsMlsdFacts) {
    // The name starts after the first blank, so "type=file; a;b" gives "a;b" and later blanks or
    // semicolons belong to the name. A line with no blank, or with nothing that reads as facts
    // before it, gives no entry. The directory itself and its parent are dropped, and a type that
    // is none of the directory kinds, such as the link, counts as a file.
    const LineCase cases[] = {
        {"file", "type=file;size=12;modify=20261220100000; a.txt", file("a.txt")},
        {"directory", "modify=20261220100000;perm=el;type=dir;unique=801g; NORTE", directory("NORTE")},
        {"fact names in any case", "Type=DIR;Size=0; ENERO", directory("ENERO")},
        {"blanks in the name", "type=file;size=1; b c .txt", file("b c .txt")},
        {"semicolon in the name", "type=file; a;b", file("a;b")},
        {"this directory", "type=cdir;perm=el; /NORTE", std::nullopt},
        {"parent directory", "type=pdir; ..", std::nullopt},
        {"link counts as a file", "type=OS.unix=slink:/x;size=1; ln", file("ln")},
        {"no name", "type=file;size=1;", std::nullopt},
        {"no facts", " a.txt", std::nullopt},
        {"words but no facts", "phantom b.txt", std::nullopt},
        {"utf-8 name", "type=file; a\xc3\xb1o.txt", file("a\xc3\xb1o.txt")},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(nameAndKind(parseMlsdLine(QString::fromUtf8(c.line))), c.expected) << c.label;
}

TEST(FtpListing, ReadsUnixAndDosListLines) {
    // The name is what follows the first date and a single blank: in "10:00  lead" the second
    // blank stays in the name, and in "10:00 Dec 21 11:00 x" the second date does. A link loses
    // its " -> target" part. The group column may be missing, so columns cannot simply be counted
    // from the left.
    const LineCase cases[] = {
        {"file with time", "-rw-r--r--    1 ftp      ftp          4096 Dec 20 10:00 a.txt", file("a.txt")},
        {"directory with year", "drwxr-xr-x    2 ftp      ftp          4096 Jan  3  2025 NORTE", directory("NORTE")},
        {"no group column", "-rw-r--r--   1 owner   12 Mar 1 09:15 x.txt", file("x.txt")},
        {"blanks in the name", "drwxr-xr-x 2 u g 4096 Dec 20 10:00 NOMINA ENERO", directory("NOMINA ENERO")},
        {"date-like name", "-rw-r--r-- 1 u g 1 Dec 20 10:00 Dec 21 11:00 x", file("Dec 21 11:00 x")},
        {"leading blank kept", "-rw-r--r-- 1 u g 1 Dec 20 10:00  lead", file(" lead")},
        {"acl marker", "-rw-r--r--+ 1 u g 1 Dec 20 10:00 acl.txt", file("acl.txt")},
        {"symbolic link", "lrwxrwxrwx 1 u g 7 Dec 20 10:00 ln -> target", file("ln")},
        {"total line", "total 12", std::nullopt},
        {"dot entries", "drwxr-xr-x 2 u g 4096 Dec 20 10:00 .", std::nullopt},
        {"dot-dot entries", "drwxr-xr-x 2 u g 4096 Dec 20 10:00 ..", std::nullopt},
        {"dos file", "12-20-26  10:00AM                 4096 a.txt", file("a.txt")},
        {"dos directory", "12-20-2026  03:15PM       <DIR>          SUR DIR", directory("SUR DIR")},
        {"garbage", "hello world", std::nullopt},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(nameAndKind(parseListLine(QString::fromUtf8(c.line))), c.expected) << c.label;
}

// Size and change time tell a client whether a file it fetched part of is still the same.
TEST(FtpListing, ReadsTheSizeAndChangeTimeOfFiles) {
    struct Case {
        const char *label;
        std::optional<FtpEntry> entry;
        qint64 size;
        const char *modified;
    };
    // A size of -1 and an empty text mean that the server did not tell. The change time stays the
    // server's own text, with runs of blanks made one: "Mar  1  2025" becomes "Mar 1 2025". In the
    // row with a number in the name, the size is the 7 before the first date, not the 9 after it.
    const Case cases[] = {
        {"mlsd", parseMlsdLine(u"type=file;Size=12;modify=20261220100000; a.txt"_s), 12, "20261220100000"},
        {"mlsd without them", parseMlsdLine(u"type=file; a.txt"_s), -1, ""},
        {"unix", parseListLine(u"-rw-r--r--    1 ftp      ftp   536870912 Dec 20 10:00 a 1.txt"_s), 536870912,
         "Dec 20 10:00"},
        {"unix, no group, year", parseListLine(u"-rw-r--r--   1 owner   12 Mar  1  2025 x.txt"_s), 12, "Mar 1 2025"},
        {"unix, number in the name", parseListLine(u"-rw-r--r-- 1 u g 7 Dec 20 10:00 9 Dec 21 x"_s), 7, "Dec 20 10:00"},
        {"dos", parseListLine(u"12-20-26  10:00AM                 4096 a.txt"_s), 4096, "12-20-26 10:00AM"},
    };
    for (const Case &c : cases) {
        // Must be fatal, because the next lines dereference the entry.
        ASSERT_TRUE(c.entry) << c.label;
        EXPECT_EQ(c.entry->size, c.size) << c.label;
        EXPECT_EQ(c.entry->modified, QString::fromUtf8(c.modified)) << c.label;
    }
}

TEST(FtpListing, SplitsAListingOnCrlfOrOnLfWhenItHasNoCrlf) {
    // Both listings below must give these three entries. The first has a total line, which gives
    // none, and a last line without an ending, which still counts.
    const QList<FtpEntry> expected = {
        {QStringLiteral("NORTE"), true}, {QStringLiteral("a.txt"), false}, {QStringLiteral("b.txt"), false}};
    EXPECT_EQ(namesAndKinds(parseListing("total 8\r\n"
                                         "drwxr-xr-x 2 u g 4096 Dec 20 10:00 NORTE\r\n"
                                         "-rw-r--r-- 1 u g 5 Dec 20 10:00 a.txt\r\n"
                                         "-rw-r--r-- 1 u g 5 Dec 20 10:00 b.txt",
                                         ListingFormat::List)),
              expected);
    EXPECT_EQ(namesAndKinds(parseListing("drwxr-xr-x 2 u g 4096 Dec 20 10:00 NORTE\n"
                                         "-rw-r--r-- 1 u g 5 Dec 20 10:00 a.txt\n"
                                         "-rw-r--r-- 1 u g 5 Dec 20 10:00 b.txt\n",
                                         ListingFormat::List)),
              expected);
    EXPECT_TRUE(parseListing(QByteArray(), ListingFormat::Mlsd).isEmpty());
}

// A name holding a newline must never read as two names, and no name with a control character
// is listed; each is reported, written out.
TEST(FtpListing, SkipsAndReportsNamesWithControlCharactersAndMlsdLinesWithoutFacts) {
    struct Case {
        const char *label;
        ListingFormat format;
        QByteArray data;
        QStringList entries;
        QStringList skipped;
    };
    // One CRLF anywhere makes CRLF the sole line end, so a lone LF is then part of a name. Without
    // any CRLF the data is split at LF, and a piece that is no valid line is joined to the name
    // before it: "a", "phantom b.txt" and "more" are reported as one skipped name. The NUL row
    // needs QByteArrayLiteral, since a QByteArray made from a plain C string would stop at the
    // NUL.
    const Case cases[] = {
        {"mlsd, newline in a name",
         ListingFormat::Mlsd,
         "type=file;size=1; ok.txt\r\ntype=file;size=9; a\nsize=1;type=file; b c.txt\r\n",
         {u"ok.txt"_s},
         {u"a\\nsize=1;type=file; b c.txt"_s}},
        {"mlsd, lines end in LF alone",
         ListingFormat::Mlsd,
         "type=file;size=1; ok.txt\ntype=file;size=9; a\nphantom b.txt\nmore\n",
         {u"ok.txt"_s},
         {u"a\\nphantom b.txt\\nmore"_s}},
        {"list, lines end in LF alone",
         ListingFormat::List,
         "total 2\n-rw-r--r-- 1 u g 5 Dec 20 10:00 a\nb c.txt\n-rw-r--r-- 1 u g 5 Dec 20 10:00 ok.txt\n",
         {u"ok.txt"_s},
         {u"a\\nb c.txt"_s}},
        {"mlsd, no facts", ListingFormat::Mlsd, " bare.txt\r\ntype=dir; D\r\n", {u"D/"_s}, {u" bare.txt"_s}},
        {"mlsd, tab and NUL",
         ListingFormat::Mlsd,
         QByteArrayLiteral("type=file; t\tx\r\ntype=file; n\0x\r\n"),
         {},
         {u"t\\tx"_s, u"n\\x00x"_s}},
        {"list, newline in a name",
         ListingFormat::List,
         "-rw-r--r-- 1 u g 5 Dec 20 10:00 a\n-rw-r--r-- 1 u g 5 Dec 20 10:00 b.txt\r\n"
         "-rw-r--r-- 1 u g 5 Dec 20 10:00 ok.txt\r\n",
         {u"ok.txt"_s},
         {u"a\\n-rw-r--r-- 1 u g 5 Dec 20 10:00 b.txt"_s}},
        {"list, escape in a directory name",
         ListingFormat::List,
         "drwxr-xr-x 2 u g 4096 Dec 20 10:00 e\x1b[2J\r\n",
         {},
         {u"e\\x1b[2J"_s}},
    };
    for (const Case &c : cases) {
        const DirectoryListing listing = parseDirectoryListing(c.data, c.format);
        QStringList names;
        // A slash marks directories, so one list of strings checks name, kind and order together.
        for (const FtpEntry &entry : listing.entries)
            names.append(entry.name + (entry.isDirectory ? QStringLiteral("/") : QString()));
        EXPECT_EQ(names, c.entries) << c.label;
        EXPECT_EQ(listing.skipped, c.skipped) << c.label;
    }
}
