/*
 * Reads the version record that an ELF file carries in a named section and turns it into name and
 * value pairs. readVersionRecord checks the file's identification, picks the 32- or 64-bit layout,
 * has findSection fetch the section's bytes and passes them to VersionRecord::parse. File access
 * after the identification goes through readAt, which checks the bounds. Failures leave as OSError
 * with a code telling their kind.
 */
#include "platform/VersionRecord.h"

#include "platform/Errors.h"

#include <QFile>

#include <elf.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <type_traits>

namespace quenza {

namespace {

// A record is a few hundred bytes; anything far larger is a damaged table, not a record.
constexpr quint64 MaxRecordSize = 64 * 1024;

// ENODATA stands for a file without a record, ENOEXEC for one that is damaged or of the wrong
// format, and EIO for a failed read.
[[noreturn]] void fail(const QString &fileName, const QString &reason, int code) {
    throw OSError(QStringLiteral("Cannot read the version record of %1: %2").arg(fileName, reason), code);
}

// Reads `size` bytes at `offset`, or fails as a damaged file.
QByteArray readAt(QFile &file, quint64 offset, quint64 size) {
    // The offset is tested first so that the subtraction cannot wrap. In a file of 100 bytes,
    // offset 90 with size 20 is refused because 20 exceeds the 10 left.
    if (offset > quint64(file.size()) || size > quint64(file.size()) - offset || !file.seek(qint64(offset)))
        fail(file.fileName(), QStringLiteral("the section tables point outside the file"), ENOEXEC);
    QByteArray bytes = file.read(qint64(size));
    if (quint64(bytes.size()) != size)
        fail(file.fileName(), file.errorString(), EIO);
    return bytes;
}

template <typename T> T readStruct(QFile &file, quint64 offset) {
    static_assert(std::is_trivially_copyable_v<T>);
    // Copied into a real object, since the buffer need not be aligned for T.
    const QByteArray bytes = readAt(file, offset, sizeof(T));
    T value;
    std::memcpy(&value, bytes.constData(), sizeof(T));
    return value;
}

template <typename Header, typename SectionHeader> QByteArray findSection(QFile &file, const char *wanted) {
    const auto header = readStruct<Header>(file, 0);
    if (header.e_shoff == 0)
        fail(file.fileName(), QStringLiteral("the file has no section table"), ENODATA);
    // sectionAt() steps by the size of our own struct, so a table with entries of another size
    // would be read askew.
    if (header.e_shentsize != sizeof(SectionHeader))
        fail(file.fileName(), QStringLiteral("unexpected section header size"), ENOEXEC);
    const auto sectionAt = [&](quint64 index) {
        return readStruct<SectionHeader>(file, header.e_shoff + index * sizeof(SectionHeader));
    };
    // With many sections the real count and name-table index live in the first section header.
    quint64 count = header.e_shnum;
    quint64 namesIndex = header.e_shstrndx;
    // A file with 70000 sections has 0 in e_shnum and the real count in sh_size of section 0. The
    // two fields overflow separately, so each is replaced only when its own marker is set.
    if (count == 0 || namesIndex == SHN_XINDEX) {
        const auto first = sectionAt(0);
        if (count == 0)
            count = first.sh_size;
        if (namesIndex == SHN_XINDEX)
            namesIndex = first.sh_link;
    }
    if (namesIndex >= count)
        fail(file.fileName(), QStringLiteral("the section name table is missing"), ENOEXEC);
    const auto namesHeader = sectionAt(namesIndex);
    const QByteArray names = readAt(file, namesHeader.sh_offset, namesHeader.sh_size);
    const QByteArray wantedName(wanted);
    for (quint64 index = 0; index < count; ++index) {
        const auto section = sectionAt(index);
        if (section.sh_name >= quint64(names.size()))
            continue;
        const char *name = names.constData() + section.sh_name;
        // The length is capped at the end of the name table, because a damaged table may lack the
        // final NUL.
        if (QByteArray(name, qstrnlen(name, uint(names.size() - section.sh_name))) == wantedName) {
            // A NOBITS section takes no room in the file, so its offset leads to no content of its
            // own.
            if (section.sh_type == SHT_NOBITS || section.sh_size > MaxRecordSize)
                fail(file.fileName(), QStringLiteral("the version section is damaged"), ENOEXEC);
            return readAt(file, section.sh_offset, section.sh_size);
        }
    }
    fail(file.fileName(), QStringLiteral("the file carries no version record"), ENODATA);
}

} // namespace

VersionRecord VersionRecord::parse(const QByteArray &content) {
    // Text ends at the first NUL, if there is one. Lines with no '=' or with an empty name are
    // skipped, and the first of several equal names wins. The split is at the first '=', so
    // "a=1=2" gives "a" the value "1=2".
    VersionRecord record;
    const qsizetype end = content.indexOf('\0');
    const QString text = QString::fromUtf8(end < 0 ? content : content.left(end));
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString name = line.left(equals);
        if (!record.contains(name))
            record.m_entries.append({name, line.mid(equals + 1)});
    }
    return record;
}

QString VersionRecord::value(const QString &name) const {
    for (const auto &[entryName, text] : m_entries)
        if (entryName == name)
            return text;
    // An absent name gives the same empty text as an empty value; contains() tells them apart.
    return {};
}

bool VersionRecord::contains(const QString &name) const {
    for (const auto &entry : m_entries)
        if (entry.first == name)
            return true;
    return false;
}

VersionRecord readVersionRecord(const QString &fileName) {
    static_assert(std::endian::native == std::endian::little, "the reader maps little-endian ELF tables directly");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(fileName, file.errorString(), file.exists() ? EACCES : ENOENT);
    // The identification has the same layout in both classes, so it can be read before the header
    // type is known. findSection then reads the full header again from offset 0.
    const QByteArray ident = file.read(EI_NIDENT);
    if (ident.size() != EI_NIDENT || std::memcmp(ident.constData(), ELFMAG, SELFMAG) != 0)
        fail(fileName, QStringLiteral("not an ELF file"), ENOEXEC);
    if (ident[EI_DATA] != ELFDATA2LSB)
        fail(fileName, QStringLiteral("not a little-endian ELF file"), ENOEXEC);
    switch (ident[EI_CLASS]) {
    case ELFCLASS64:
        return VersionRecord::parse(findSection<Elf64_Ehdr, Elf64_Shdr>(file, VersionRecord::SectionName));
    case ELFCLASS32:
        return VersionRecord::parse(findSection<Elf32_Ehdr, Elf32_Shdr>(file, VersionRecord::SectionName));
    default:
        fail(fileName, QStringLiteral("unknown ELF class"), ENOEXEC);
    }
}

} // namespace quenza
