#include "platform/ftp/FtpListing.h"

#include "platform/ftp/ControlCharacters.h"

#include <QRegularExpression>
#include <QStringList>

namespace quenza::ftp {

namespace {

bool isSelfOrParent(const QString &name) {
    return name == QLatin1String(".") || name == QLatin1String("..");
}

std::optional<FtpEntry> entryNamed(const QString &name, bool isDirectory) {
    if (name.isEmpty() || isSelfOrParent(name))
        return std::nullopt;
    return FtpEntry{name, isDirectory};
}

// What a listing line holds: an entry, nothing worth listing (this directory, its parent, a
// total), or no entry at all (an MLSD line without facts or name, a LIST line of no known style).
struct ParsedLine {
    enum class Kind { Entry, Ignored, NoEntry } kind = Kind::NoEntry;
    std::optional<FtpEntry> entry;
};

ParsedLine readMlsdLine(const QString &line) {
    // The facts end at the first blank; the name is everything after it, blanks included.
    const qsizetype blank = line.indexOf(u' ');
    if (blank < 0)
        return {};
    const QString name = line.mid(blank + 1);
    QString type;
    qint64 size = -1;
    QString modified;
    bool hasFacts = false;
    const QStringList facts = line.left(blank).split(u';', Qt::SkipEmptyParts);
    for (const QString &fact : facts) {
        const qsizetype equals = fact.indexOf(u'=');
        hasFacts = hasFacts || equals > 0;
        if (equals <= 0)
            continue;
        const QString factName = fact.left(equals).toLower();
        if (factName == QLatin1String("type"))
            type = fact.mid(equals + 1).toLower();
        else if (factName == QLatin1String("size"))
            size = fact.mid(equals + 1).toLongLong();
        else if (factName == QLatin1String("modify"))
            modified = fact.mid(equals + 1);
    }
    if (!hasFacts || name.isEmpty())
        return {};
    if (type == QLatin1String("cdir") || type == QLatin1String("pdir") || isSelfOrParent(name))
        return {ParsedLine::Kind::Ignored, std::nullopt};
    return {ParsedLine::Kind::Entry, FtpEntry{name, type == QLatin1String("dir"), size, modified}};
}

// A line of a known style: its entry, or nothing worth listing ("." and "..").
ParsedLine knownLine(std::optional<FtpEntry> entry, const QString &size, const QString &modified) {
    if (!entry)
        return {ParsedLine::Kind::Ignored, std::nullopt};
    bool isNumber = false;
    const qint64 bytes = size.toLongLong(&isNumber);
    entry->size = isNumber ? bytes : -1;
    entry->modified = modified.simplified();
    return {ParsedLine::Kind::Entry, entry};
}

ParsedLine readListLine(const QString &line) {
    // Unix style: mode, links, owner, [group,] size, month, day, time or year, then the name,
    // which may hold blanks. The date is the anchor, so a missing group column does not matter.
    static const QRegularExpression unixLine(
        QStringLiteral(
            R"(^([\-bcdlps])[rwxsStTl\-]{9}\S*\s+.*?\s(\d+)\s+((?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)\s+)"
            R"(\d{1,2}\s+(?:\d{1,2}:\d{2}|\d{4}))\s(.+)$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dosLine(
        QStringLiteral(R"(^(\d{1,2}-\d{1,2}-\d{2,4}\s+\d{1,2}:\d{2}\s*[AP]M)\s+(<DIR>|\d+)\s+(.+)$)"),
        QRegularExpression::CaseInsensitiveOption);

    if (const auto match = unixLine.match(line); match.hasMatch()) {
        QString name = match.captured(4);
        const bool isLink = match.captured(1) == QLatin1String("l");
        if (isLink) {
            const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
            if (arrow >= 0)
                name.truncate(arrow);
        }
        const bool isDirectory = match.captured(1) == QLatin1String("d");
        return knownLine(entryNamed(name, isDirectory), isDirectory ? QString() : match.captured(2), match.captured(3));
    }
    if (const auto match = dosLine.match(line); match.hasMatch())
        return knownLine(
            entryNamed(match.captured(3), match.captured(2).compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0),
            match.captured(2), match.captured(1));
    static const QRegularExpression totalLine(QStringLiteral(R"(^total\s+\d+$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (totalLine.match(line).hasMatch())
        return {ParsedLine::Kind::Ignored, std::nullopt};
    return {};
}

// The records of a listing: CRLF ends a line, so a bare LF stays inside a name; without any CRLF
// (a server that ends lines with LF alone) LF ends them.
QList<QByteArrayView> recordsOf(const QByteArray &data) {
    const QByteArrayView separator = data.contains("\r\n") ? QByteArrayView("\r\n") : QByteArrayView("\n");
    QList<QByteArrayView> records;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf(separator, start);
        if (end < 0)
            end = data.size();
        records.append(QByteArrayView(data.constData() + start, end - start));
        start = end + separator.size();
    }
    return records;
}

} // namespace

std::optional<FtpEntry> parseMlsdLine(const QString &line) {
    return readMlsdLine(line).entry;
}

std::optional<FtpEntry> parseListLine(const QString &line) {
    return readListLine(line).entry;
}

DirectoryListing parseDirectoryListing(const QByteArray &data, ListingFormat format) {
    // libcurl hands a listing over with its CRLF turned into LF, and then a newline inside a name
    // looks like the end of a line: the rest of the name arrives as a line that is no entry (no
    // facts, no known style). Such a line continues the name read before it.
    const bool newlineEndsLines = !data.contains("\r\n");
    enum class Last { Nothing, Entry, Skipped } last = Last::Nothing;
    DirectoryListing listing;
    for (QByteArrayView record : recordsOf(data)) {
        if (record.endsWith('\r'))
            record.chop(1);
        const QString line = QString::fromUtf8(record);
        if (line.isEmpty())
            continue;
        // Parsed with its control characters written out, so that the name can still be told.
        const bool holdsControls = holdsControlCharacter(line);
        const QString readable = holdsControls ? withVisibleControls(line) : line;
        const ParsedLine parsed = format == ListingFormat::Mlsd ? readMlsdLine(readable) : readListLine(readable);
        switch (parsed.kind) {
        case ParsedLine::Kind::Entry:
            if (holdsControls) {
                listing.skipped.append(parsed.entry->name);
                last = Last::Skipped;
            } else {
                listing.entries.append(*parsed.entry);
                last = Last::Entry;
            }
            break;
        case ParsedLine::Kind::Ignored:
            last = Last::Nothing;
            break;
        case ParsedLine::Kind::NoEntry:
            if (newlineEndsLines && last == Last::Entry) {
                listing.skipped.append(listing.entries.takeLast().name + QStringLiteral("\\n") + readable);
                last = Last::Skipped;
            } else if (newlineEndsLines && last == Last::Skipped) {
                listing.skipped.last() += QStringLiteral("\\n") + readable;
            } else if (format == ListingFormat::Mlsd || holdsControls) {
                listing.skipped.append(readable);
                last = Last::Skipped;
            } else {
                last = Last::Nothing; // a LIST line of no known style, as servers add them
            }
            break;
        }
    }
    return listing;
}

QList<FtpEntry> parseListing(const QByteArray &data, ListingFormat format) {
    return parseDirectoryListing(data, format).entries;
}

} // namespace quenza::ftp
