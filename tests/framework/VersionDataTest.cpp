/*
 * Checks how version texts get from a shared library into a struct: a named ELF section is
 * located, its bytes are parsed as name=value lines, and the known names fill the fields. The
 * fixture writes small ELF images, built here byte by byte, to a temporary folder for
 * GetEXEVersionData to read. Failures are expected as OSError with an errno code. The parser is
 * also tested alone on raw bytes, and the last test reads a library from the build.
 */
#include "framework/UGnAcerc.h"
#include "platform/Errors.h"
#include "platform/LibraryLoader.h"
#include "platform/VersionRecord.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <elf.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// A minimal 64-bit ELF file with the sections null, `sectionName` (holding `content`) and the
// section name table, as a linker writes them.
QByteArray elfWithSection(const QByteArray &sectionName, const QByteArray &content) {
    // The leading NUL makes offset 0 the empty name, so sectionName starts at 1 and ".shstrtab" at
    // 2 plus its length: for the 15 characters of ".quenza_version" that is 17.
    const QByteArray names = QByteArray(1, '\0') + sectionName + '\0' + QByteArrayLiteral(".shstrtab") + '\0';
    // Reserves room for the header, which can be filled in only after content and names are
    // placed, because it has to hold the offset of the section table behind them.
    QByteArray file(sizeof(Elf64_Ehdr), '\0');
    const quint64 contentOffset = quint64(file.size());
    file += content;
    const quint64 namesOffset = quint64(file.size());
    file += names;
    const quint64 tableOffset = quint64(file.size());

    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    // The structs are copied as they lie in memory, so this mark presumes a little-endian host.
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_shoff = tableOffset;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 3;
    // Index of the section that holds the names; it must stay in step with the order of the
    // entries below.
    header.e_shstrndx = 2;
    std::memcpy(file.data(), &header, sizeof header);

    // Zeroed as a whole, which leaves entry 0 as the null section that ELF requires first.
    Elf64_Shdr sections[3]{};
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_PROGBITS;
    sections[1].sh_offset = contentOffset;
    sections[1].sh_size = quint64(content.size());
    sections[2].sh_name = Elf64_Word(2 + sectionName.size());
    sections[2].sh_type = SHT_STRTAB;
    sections[2].sh_offset = namesOffset;
    sections[2].sh_size = quint64(names.size());
    file.append(reinterpret_cast<const char *>(sections), sizeof sections);
    return file;
}

class VersionData : public ::testing::Test {
protected:
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed by its destructor on return, so a reader given the path
        // finds all the bytes.
        file.write(bytes);
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(VersionData, ARecordWithTwoTextsFillsThoseAndTheDate) {
    const QString path = write(QStringLiteral("libDos.so"),
                               elfWithSection(".quenza_version", "FileVersion=2.5.1\nProductName=QUENZA HCM\n\0\0\0"));
    const TEXEVersionData data = GetEXEVersionData(path);
    EXPECT_EQ(data.FileVersion, QStringLiteral("2.5.1"));
    EXPECT_EQ(data.ProductName, QStringLiteral("QUENZA HCM"));
    // The record contains no date, yet this field is filled: it does not depend on the texts in
    // the section.
    EXPECT_FALSE(data.DateModified.isEmpty());
    for (const QString &empty :
         {data.CompanyName, data.FileDescription, data.InternalName, data.LegalCopyright, data.LegalTrademarks,
          data.OriginalFileName, data.ProductVersion, data.Comments, data.PrivateBuild, data.SpecialBuild})
        EXPECT_TRUE(empty.isEmpty()) << empty.toStdString();
}

TEST_F(VersionData, FilesWithoutAReadableRecordRaiseTheSystemError) {
    // The cut at 100 bytes falls just before the section table: 64 header bytes, 13 of content and
    // 27 of names put the table at 104. The header is intact but points past the end, which gives
    // ENOEXEC like a file that is no ELF at all. A well-formed file that merely lacks the section
    // gives ENODATA.
    const struct {
        const char *name;
        QByteArray bytes;
        int code;
    } cases[] = {
        {"no record section", elfWithSection(".data", "FileVersion=1"), ENODATA},
        {"no ELF file", QByteArrayLiteral("#!/bin/sh\necho\n"), ENOEXEC},
        {"tables cut short", elfWithSection(".quenza_version", "FileVersion=1").left(100), ENOEXEC},
    };
    for (const auto &testCase : cases) {
        const QString path = write(QString::fromLatin1(testCase.name), testCase.bytes);
        try {
            GetEXEVersionData(path);
            ADD_FAILURE() << testCase.name << ": no error";
        } catch (const quenza::OSError &error) {
            EXPECT_EQ(error.code(), testCase.code) << testCase.name;
            EXPECT_TRUE(error.message().contains(path)) << error.message().toStdString();
        }
    }
    try {
        GetEXEVersionData(folder.filePath(QStringLiteral("missing.so")));
        ADD_FAILURE() << "no error for a missing file";
    } catch (const quenza::OSError &error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
}

TEST(VersionRecord, ParsesNameValueLinesUpToTheFirstNul) {
    // One case per line: the first "=" splits, so the value keeps its own "="; a line without "="
    // is dropped; a repeated name keeps its first value; an empty value still counts as an entry;
    // and X lies behind the NUL. That leaves two entries.
    const char raw[] = "FileVersion=1.2=3\nsin igual\nFileVersion=9\nComments=\n\0X=Y";
    // The length is passed because a plain char pointer would end at the embedded NUL; the 1 takes
    // off the literal's own terminator.
    const quenza::VersionRecord record = quenza::VersionRecord::parse(QByteArray(raw, sizeof raw - 1));
    EXPECT_EQ(record.value(QStringLiteral("FileVersion")), QStringLiteral("1.2=3"));
    EXPECT_TRUE(record.contains(QStringLiteral("Comments")));
    EXPECT_FALSE(record.contains(QStringLiteral("X")));
    EXPECT_EQ(record.entries().size(), 2);
}

TEST(VersionRecord, OurBuiltLibrariesCarryTheirRecord) {
    // These texts come from the build, so changing the library's version or description there
    // means changing them here.
    const TEXEVersionData data =
        GetEXEVersionData(quenza::test::builtLibrary(QStringLiteral("libquenza_framework.so")));
    EXPECT_EQ(data.FileVersion, QStringLiteral("1.0.0"));
    EXPECT_EQ(data.ProductName, QStringLiteral("QUENZA HCM"));
    EXPECT_EQ(data.OriginalFileName, QStringLiteral("libquenza_framework.so"));
    EXPECT_EQ(data.FileDescription, QStringLiteral("Marco de formas cliente"));
    EXPECT_TRUE(data.LegalCopyright.startsWith(QStringLiteral("Copyright ©")));
}

} // namespace
