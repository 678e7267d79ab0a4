#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace quenza {

// The version record of one of our binaries: named texts (CompanyName, FileVersion, ProductName,
// ...) that the build embeds in the binary's ".quenza_version" ELF section, one "Name=Value" line
// each (cmake: quenza_version_record). It stands in for the version resource of the original
// platform's files.
class VersionRecord final {
public:
    inline static constexpr const char *SectionName = ".quenza_version";

    // Parses the section's content: UTF-8 lines up to the first NUL byte; a line without "=" is
    // ignored, and of two lines with the same name the first wins.
    static VersionRecord parse(const QByteArray &content);

    // The text of a name (exact letter case), empty when the record has none.
    QString value(const QString &name) const;
    bool contains(const QString &name) const;
    const QList<QPair<QString, QString>> &entries() const { return m_entries; }

private:
    QList<QPair<QString, QString>> m_entries;
};

// Reads the version record of an ELF file (32 or 64 bit, little endian). Raises quenza::OSError
// naming the file: with ENOENT or EACCES when it cannot be opened, ENOEXEC when it is no ELF file
// or its tables are damaged, ENODATA when it carries no version record.
VersionRecord readVersionRecord(const QString &fileName);

} // namespace quenza
