#include "platform/ftp/FtpListing.h"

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

} // namespace

std::optional<FtpEntry> parseMlsdLine(const QString &line) {
    // The facts end at the first blank; the name is everything after it, blanks included.
    const qsizetype blank = line.indexOf(u' ');
    if (blank < 0)
        return std::nullopt;
    const QString name = line.mid(blank + 1);
    QString type;
    const QStringList facts = line.left(blank).split(u';', Qt::SkipEmptyParts);
    for (const QString &fact : facts) {
        const qsizetype equals = fact.indexOf(u'=');
        if (equals > 0 && fact.left(equals).compare(QLatin1String("type"), Qt::CaseInsensitive) == 0)
            type = fact.mid(equals + 1).toLower();
    }
    if (type == QLatin1String("cdir") || type == QLatin1String("pdir"))
        return std::nullopt;
    return entryNamed(name, type == QLatin1String("dir"));
}

std::optional<FtpEntry> parseListLine(const QString &line) {
    // Unix style: mode, links, owner, [group,] size, month, day, time or year, then the name,
    // which may hold blanks. The date is the anchor, so a missing group column does not matter.
    static const QRegularExpression unixLine(
        QStringLiteral(
            R"(^([\-bcdlps])[rwxsStTl\-]{9}\S*\s+.*?\s(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)\s+)"
            R"(\d{1,2}\s+(?:\d{1,2}:\d{2}|\d{4})\s(.+)$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dosLine(
        QStringLiteral(R"(^\d{1,2}-\d{1,2}-\d{2,4}\s+\d{1,2}:\d{2}\s*[AP]M\s+(<DIR>|\d+)\s+(.+)$)"),
        QRegularExpression::CaseInsensitiveOption);

    if (const auto match = unixLine.match(line); match.hasMatch()) {
        QString name = match.captured(2);
        const bool isLink = match.captured(1) == QLatin1String("l");
        if (isLink) {
            const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
            if (arrow >= 0)
                name.truncate(arrow);
        }
        return entryNamed(name, match.captured(1) == QLatin1String("d"));
    }
    if (const auto match = dosLine.match(line); match.hasMatch())
        return entryNamed(match.captured(2),
                          match.captured(1).compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0);
    return std::nullopt;
}

QList<FtpEntry> parseListing(const QByteArray &data, ListingFormat format) {
    QList<FtpEntry> entries;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        QByteArrayView rawLine(data.constData() + start, end - start);
        start = end + 1;
        if (rawLine.endsWith('\r'))
            rawLine.chop(1);
        const QString line = QString::fromUtf8(rawLine);
        const auto entry = format == ListingFormat::Mlsd ? parseMlsdLine(line) : parseListLine(line);
        if (entry)
            entries.append(*entry);
    }
    return entries;
}

} // namespace quenza::ftp
