#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace quenza {

// A profile (INI) file: "[section]" headers followed by "key=value" lines. Section and key names
// compare regardless of letter case; a value is everything after the first '=' with the blanks at
// both ends removed, and nothing else is interpreted (no quotes, escapes or comments inside a value,
// so '=' and ';' are ordinary characters there). Lines starting with ';' are comments.
//
// Every call reads the file afresh and every change is written at once, through a temporary file
// that replaces the old one, so a crash never leaves half a file. Changes keep every other line,
// comment and blank line in place and in order. A missing file reads as empty; the first write
// creates it (not its folder). Text is UTF-8.
class ProfileFile final {
public:
    explicit ProfileFile(QString fileName);

    const QString &fileName() const { return m_fileName; }

    // The value of `key` in `section`; `defaultValue` when either is missing.
    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // The value as a decimal integer; `defaultValue` when missing or not a number.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;

    // Replaces the value, or adds the key at the end of the section, or the section at the end of
    // the file. Raises quenza::Error when the file cannot be written or when a name or value could
    // not be read back as written (a line break anywhere, '=' or a leading '[' or ';' in a key, ']'
    // in a section name, an empty name).
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);

    // Adds an empty section at the end of the file unless it exists.
    void addSection(const QString &section);

    // Key names of the section, in file order.
    QStringList readSection(const QString &section) const;
    // Keys and values of the section, in file order.
    QList<std::pair<QString, QString>> readSectionValues(const QString &section) const;
    // Section names in file order, each once.
    QStringList readSections() const;

    // Removes the section with its lines (every section of that name).
    void eraseSection(const QString &section);
    // Removes the key from the section (every line of that key).
    void deleteKey(const QString &section, const QString &key);

    // Whether a header of that name is present, with or without keys.
    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;

private:
    QString m_fileName;
};

} // namespace quenza
