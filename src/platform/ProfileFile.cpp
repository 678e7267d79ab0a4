/*
 * Reads and edits an INI profile by turning it into a list of lines, changing that list and
 * writing it back whole. load() sorts each line through parseLine(), sectionRanges() and
 * findEntry() locate the part asked for, and save() replaces the file. A line keeps its original
 * text beside the parsed name and value, and that text is what gets written, so lines outside an
 * edit keep their spelling. The adding and removing calls skip the save when there is nothing to
 * change.
 */
#include "platform/ProfileFile.h"

#include "platform/Errors.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace quenza {

namespace {

// save() writes `text` and ignores the other fields, which serve lookups. To change a value, build
// a new Line with entryLine(); assigning `value` alone would never reach the file.
struct Line {
    // Other covers blank lines, comments and lines without a usable key: lookups pass over them,
    // but they stay in the list to be written back.
    enum class Kind { Other, Section, Entry };
    QString text;
    Kind kind = Kind::Other;
    QString name; // section name or key, as written
    QString value;
};

// The file as lines, with what it takes to write it back the way it was found.
struct Document {
    QList<Line> lines;
    // A file that does not exist yet keeps this default, so new profiles get plain line feeds.
    QByteArray lineEnd = "\n";
    bool byteOrderMark = false;
};

// A section's lines: its header and the lines up to the next header.
struct Range {
    // Both are indexes into Document::lines. Inserting or removing lines shifts them, so code that
    // removes lines works from the last range to the first.
    qsizetype header;
    // Holds -1 while sectionRanges() is still looking for the next header.
    qsizetype end; // one past the last line
};

bool sameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Sorts a line by its trimmed form but stores the text untouched. "  Path = C:\x=1 " becomes an
// entry named "Path" with the value "C:\x=1", because the first '=' splits it.
Line parseLine(const QString &text) {
    Line line{text, Line::Kind::Other, {}, {}};
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        line.kind = Line::Kind::Section;
        // Text after the first ']' is ignored, and a header without one is accepted: "[Main] x"
        // and "[Main" both give "Main".
        line.name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
        return line;
    }
    if (trimmed.startsWith(QLatin1Char(';')))
        return line;
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    // Covers a line without '=' (-1) and one that starts with it (0), which has no key.
    if (equals <= 0)
        return line;
    const QString key = trimmed.left(equals).trimmed();
    if (key.isEmpty())
        return line;
    line.kind = Line::Kind::Entry;
    line.name = key;
    line.value = trimmed.mid(equals + 1).trimmed();
    return line;
}

// Parses the text it has just built, so that text, name and value agree as they would after a
// reload.
Line entryLine(const QString &key, const QString &value) {
    return parseLine(key + QLatin1Char('=') + value);
}

Document load(const QString &fileName) {
    Document document;
    QFile file(fileName);
    if (!file.exists())
        return document;
    // An existing file that cannot be opened must raise here: treated as empty, it would lose its
    // contents to the next write.
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read the profile file %1: %2").arg(fileName, file.errorString()));
    QByteArray content = file.readAll();
    // The mark is taken off the bytes and remembered, so that save() can put it back.
    if (content.startsWith("\xEF\xBB\xBF")) {
        document.byteOrderMark = true;
        content.remove(0, 3);
    }
    // A single CRLF is enough to choose this ending, and save() then uses it for every line.
    if (content.contains("\r\n"))
        document.lineEnd = "\r\n";
    QStringList texts = QString::fromUtf8(content).split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and "". Keeping the empty tail would add a blank line with
    // each save. An empty file ends up with no lines at all.
    if (!texts.isEmpty() && texts.constLast().isEmpty())
        texts.removeLast(); // the line end of the last line
    for (QString &text : texts) {
        // Without this, save() would write the carriage return a second time with the line end.
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        document.lines.append(parseLine(text));
    }
    return document;
}

void save(const QString &fileName, const Document &document) {
    QByteArray content;
    if (document.byteOrderMark)
        content.append("\xEF\xBB\xBF");
    for (const Line &line : document.lines)
        content.append(line.text.toUtf8()).append(document.lineEnd);
    QSaveFile file(fileName);
    // The order matters: commit() is reached after a complete write, and until it succeeds the old
    // file stays in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write the profile file %1: %2").arg(fileName, file.errorString()));
}

// Finds every section of that name in one pass. For the lines "[A]", "x=1", "[B]", "[a]", "y=2"
// and the name "A" the result is {0, 2} and {3, 5}.
QList<Range> sectionRanges(const Document &document, const QString &section) {
    QList<Range> ranges;
    for (qsizetype i = 0; i < document.lines.size(); ++i) {
        const Line &line = document.lines.at(i);
        if (line.kind != Line::Kind::Section)
            continue;
        // Any header closes the open range, whatever its name. This must precede the append below,
        // or a new range would be closed at its own header.
        if (!ranges.isEmpty() && ranges.constLast().end < 0)
            ranges.last().end = i;
        if (sameName(line.name, section))
            ranges.append({i, -1});
    }
    if (!ranges.isEmpty() && ranges.constLast().end < 0)
        ranges.last().end = document.lines.size();
    return ranges;
}

// The line of `key` in the first section of that name, as reads see it; -1 when absent.
qsizetype findEntry(const Document &document, const QString &section, const QString &key) {
    const QList<Range> ranges = sectionRanges(document, section);
    if (ranges.isEmpty())
        return -1;
    for (qsizetype i = ranges.constFirst().header + 1; i < ranges.constFirst().end; ++i) {
        const Line &line = document.lines.at(i);
        // The first of repeated keys wins, the same choice readSectionValues() makes.
        if (line.kind == Line::Kind::Entry && sameName(line.name, key))
            return i;
    }
    return -1;
}

// load() splits at line feeds and drops a carriage return before them, so neither character could
// be relied on to come back.
bool hasLineBreak(const QString &text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// parseLine() ends a name at the first ']', so "a]b" would be read back as "a".
void checkSectionName(const QString &fileName, const QString &section) {
    if (section.trimmed().isEmpty() || hasLineBreak(section) || section.contains(QLatin1Char(']')))
        throw Error(QStringLiteral("Invalid section name \"%1\" for the profile file %2").arg(section, fileName));
}

// The first character is tested after trimming because parseLine() trims too: " ;x" would come
// back as a comment. A key "a=b" with the value 1 would come back as "a" with "b=1".
void checkEntry(const QString &fileName, const QString &key, const QString &value) {
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty() || hasLineBreak(key) || key.contains(QLatin1Char('=')) ||
        trimmed.startsWith(QLatin1Char('[')) || trimmed.startsWith(QLatin1Char(';')))
        throw Error(QStringLiteral("Invalid key name \"%1\" for the profile file %2").arg(key, fileName));
    if (hasLineBreak(value))
        throw Error(QStringLiteral("The value of %1 for the profile file %2 holds a line break").arg(key, fileName));
}

// Puts a blank line before the header unless the file is empty or already ends with one. The
// header is then the last line, so a caller can append entries directly.
void appendSection(Document &document, const QString &section) {
    if (!document.lines.isEmpty() && !document.lines.constLast().text.trimmed().isEmpty())
        document.lines.append(Line{});
    document.lines.append(parseLine(QLatin1Char('[') + section.trimmed() + QLatin1Char(']')));
}

} // namespace

ProfileFile::ProfileFile(QString fileName)
    : m_fileName(std::move(fileName)) {}

QString ProfileFile::readString(const QString &section, const QString &key, const QString &defaultValue) const {
    const Document document = load(m_fileName);
    const qsizetype index = findEntry(document, section, key);
    return index < 0 ? defaultValue : document.lines.at(index).value;
}

int ProfileFile::readInteger(const QString &section, const QString &key, int defaultValue) const {
    bool ok = false;
    // A missing key reads as an empty string, which fails to convert just like "12abc" or a number
    // too large for int, so all of these give the default.
    const int value = readString(section, key).toInt(&ok);
    return ok ? value : defaultValue;
}

void ProfileFile::writeString(const QString &section, const QString &key, const QString &value) {
    // Both checks run before the file is loaded, so a refused name or value leaves it untouched.
    checkSectionName(m_fileName, section);
    checkEntry(m_fileName, key, value);
    Document document = load(m_fileName);
    if (const qsizetype index = findEntry(document, section, key); index >= 0) {
        // Keeps the key as the file spells it: writing "path" over "Path = 1" gives "Path=2",
        // without the blanks around '='.
        document.lines[index] = entryLine(document.lines.at(index).name, value);
    } else if (const QList<Range> ranges = sectionRanges(document, section); !ranges.isEmpty()) {
        // After the section's last entry, so that blank lines before the next section stay there.
        qsizetype at = ranges.constFirst().header + 1;
        // With the header at 4, entries at 5 and 6 and a blank line at 7, `at` ends as 7. In a
        // section without entries it stays right below the header.
        for (qsizetype i = at; i < ranges.constFirst().end; ++i) {
            if (document.lines.at(i).kind == Line::Kind::Entry)
                at = i + 1;
        }
        document.lines.insert(at, entryLine(key.trimmed(), value));
    } else {
        appendSection(document, section);
        document.lines.append(entryLine(key.trimmed(), value));
    }
    save(m_fileName, document);
}

void ProfileFile::writeInteger(const QString &section, const QString &key, int value) {
    writeString(section, key, QString::number(value));
}

void ProfileFile::addSection(const QString &section) {
    checkSectionName(m_fileName, section);
    Document document = load(m_fileName);
    if (!sectionRanges(document, section).isEmpty())
        return;
    appendSection(document, section);
    save(m_fileName, document);
}

QStringList ProfileFile::readSection(const QString &section) const {
    QStringList keys;
    // Going through readSectionValues() means a repeated key is listed once here too.
    for (const auto &[key, value] : readSectionValues(section))
        keys.append(key);
    return keys;
}

QList<std::pair<QString, QString>> ProfileFile::readSectionValues(const QString &section) const {
    const Document document = load(m_fileName);
    const QList<Range> ranges = sectionRanges(document, section);
    QList<std::pair<QString, QString>> values;
    if (ranges.isEmpty())
        return values;
    for (qsizetype i = ranges.constFirst().header + 1; i < ranges.constFirst().end; ++i) {
        const Line &line = document.lines.at(i);
        if (line.kind != Line::Kind::Entry)
            continue;
        const bool seen = std::any_of(values.cbegin(), values.cend(),
                                      [&](const auto &entry) { return sameName(entry.first, line.name); });
        if (!seen) // a repeated key is shadowed by its first line
            values.append({line.name, line.value});
    }
    return values;
}

QStringList ProfileFile::readSections() const {
    QStringList sections;
    // The loop binds to a member of the temporary Document, which keeps it alive until the loop
    // ends. "[Main]" followed by "[MAIN]" is listed once, as "Main".
    for (const Line &line : load(m_fileName).lines) {
        if (line.kind == Line::Kind::Section && !sections.contains(line.name, Qt::CaseInsensitive))
            sections.append(line.name);
    }
    return sections;
}

void ProfileFile::eraseSection(const QString &section) {
    Document document = load(m_fileName);
    const QList<Range> ranges = sectionRanges(document, section);
    if (ranges.isEmpty())
        return;
    // Last range first, so that the indexes of the ranges still to be removed stay valid. Comments
    // and blank lines inside a range go with it.
    for (auto range = ranges.crbegin(); range != ranges.crend(); ++range)
        document.lines.remove(range->header, range->end - range->header);
    save(m_fileName, document);
}

void ProfileFile::deleteKey(const QString &section, const QString &key) {
    Document document = load(m_fileName);
    const QList<Range> ranges = sectionRanges(document, section);
    bool changed = false;
    // Reads see the first matching line, so removing that one alone could bring a later duplicate
    // to light.
    for (auto range = ranges.crbegin(); range != ranges.crend(); ++range) {
        for (qsizetype i = range->end - 1; i > range->header; --i) {
            const Line &line = document.lines.at(i);
            if (line.kind == Line::Kind::Entry && sameName(line.name, key)) {
                // `line` refers into the list and must not be used after this. Counting down keeps
                // the remaining indexes right.
                document.lines.remove(i);
                changed = true;
            }
        }
    }
    if (changed)
        save(m_fileName, document);
}

bool ProfileFile::sectionExists(const QString &section) const {
    return !sectionRanges(load(m_fileName), section).isEmpty();
}

// Looks where readString() does, in the first section of that name; an entry with an empty value
// counts as present.
bool ProfileFile::valueExists(const QString &section, const QString &key) const {
    return findEntry(load(m_fileName), section, key) >= 0;
}

} // namespace quenza
