/*
 * Pins down how ProfileFile reads and edits INI files, comparing both the values it returns and
 * the exact bytes left on disk. Each test writes a starting file into its own temporary folder, or
 * names one that does not exist, then works through a ProfileFile on that path. Edits are expected
 * on disk as soon as the call returns, with no separate save step. Names match in any case, while
 * the file's own spelling, order, comments and line endings survive edits.
 */
#include "platform/Errors.h"
#include "platform/ProfileFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenza {
namespace {

class ProfileFileTest : public testing::Test {
protected:
    QString pathOf(const QString &name) const { return m_folder.filePath(name); }

    // Returns the full path, ready for the ProfileFile constructor. The local QFile closes on
    // return, so the content is flushed before anyone reads it. The open check is an EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    QString write(const QString &name, const QByteArray &content) const {
        QFile file(pathOf(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    // Opened without Text mode, so CR LF pairs reach the comparison untouched.
    QByteArray contentOf(const QString &path) const {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir m_folder;
};

TEST_F(ProfileFileTest, ReadsValuesAsWrittenWithNamesInAnyCase) {
    // The sample opens with a UTF-8 byte order mark, which must not hide what follows. It also
    // holds spaces around a key, a value and a section name, a repeated key, an empty value and a
    // line with no equals sign.
    const ProfileFile ini(write(QStringLiteral("Textos.ini"), "\xEF\xBB\xBF"
                                                              "; mail settings\r\n"
                                                              "[CORREO]\r\n"
                                                              "SERVIDOR = smtp.example.org \r\n"
                                                              "PORT=587\r\n"
                                                              "FIRMA=a=b;c \"quoted\" \\n\r\n"
                                                              ";USETLS=S\r\n"
                                                              "PORT=25\r\n"
                                                              "EMPTY=\r\n"
                                                              "not an entry\r\n"
                                                              "\r\n"
                                                              "[ Ayudas ]\r\n"
                                                              "NM=nomina.chm\r\n"));
    struct Case {
        const char *section;
        const char *key;
        const char *expected;
    };
    // A line splits at its first equals sign, so FIRMA keeps "a=b;c" whole: later equals signs,
    // semicolons, quotes and backslashes are plain text. EMPTY yields an empty string rather than
    // the default, because the key is there.
    const Case cases[] = {
        {"CORREO", "SERVIDOR", "smtp.example.org"},
        {"correo", "servidor", "smtp.example.org"},
        {"CORREO", "FIRMA", "a=b;c \"quoted\" \\n"},
        {"CORREO", "PORT", "587"}, // the first of a repeated key
        {"CORREO", "EMPTY", ""},
        {"CORREO", "USETLS", "<default>"}, // commented out
        {"AYUDAS", "nm", "nomina.chm"},
        {"AYUDAS", "SERVIDOR", "<default>"},
        {"MISSING", "NM", "<default>"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("<default>")),
                  QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    }
    EXPECT_EQ(ini.readInteger(QStringLiteral("CORREO"), QStringLiteral("PORT"), 0), 587);
    // Text that is not a number gives the caller's default, here -1, and no error.
    EXPECT_EQ(ini.readInteger(QStringLiteral("CORREO"), QStringLiteral("SERVIDOR"), -1), -1);
    // Keys come back in file order and in the file's spelling. PORT appears once although the file
    // has it twice, and neither the commented key nor the line without an equals sign is listed.
    EXPECT_EQ(ini.readSection(QStringLiteral("correo")),
              (QStringList{QStringLiteral("SERVIDOR"), QStringLiteral("PORT"), QStringLiteral("FIRMA"),
                           QStringLiteral("EMPTY")}));
    // The header "[ Ayudas ]" loses its inner spaces but keeps its capitals.
    EXPECT_EQ(ini.readSections(), (QStringList{QStringLiteral("CORREO"), QStringLiteral("Ayudas")}));
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("ayudas")));
    EXPECT_TRUE(ini.valueExists(QStringLiteral("Correo"), QStringLiteral("empty")));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("CORREO"), QStringLiteral("USETLS")));
}

TEST_F(ProfileFileTest, WritesChangeOnlyTheirLineAndKeepTheFileLayout) {
    const QString path = write(QStringLiteral("set.zqb"), "; saved query\r\n"
                                                          "[SQL]\r\n"
                                                          "Nom_Empl=JUAN%\r\n"
                                                          "COD_EMPL=>= 5\r\n"
                                                          "\r\n"
                                                          "[ORDER]\r\n"
                                                          "0=COD_EMPL - ASC\r\n");
    ProfileFile ini(path);
    // Matches the existing Nom_Empl in spite of the case, so only the value changes and the key
    // stays spelled as it was.
    ini.writeString(QStringLiteral("sql"), QStringLiteral("NOM_EMPL"), QStringLiteral("PEDRO%"));
    // A new key goes after the last entry of its section and before the blank line that separates
    // it from [ORDER].
    ini.writeString(QStringLiteral("SQL"), QStringLiteral("FEC_INGR"), QStringLiteral("dd/mm/yyyy"));
    ini.writeInteger(QStringLiteral("ORDER"), QStringLiteral("1"), 7);
    // A section not yet in the file is added at the end, after a blank line. The value may hold
    // equals signs and semicolons, since reading splits at the first equals sign only.
    ini.writeString(QStringLiteral("EXTRA"), QStringLiteral("A"), QStringLiteral("x=y;z"));

    // The added lines end in CR LF like the lines already there.
    EXPECT_EQ(contentOf(path), QByteArray("; saved query\r\n"
                                          "[SQL]\r\n"
                                          "Nom_Empl=PEDRO%\r\n"
                                          "COD_EMPL=>= 5\r\n"
                                          "FEC_INGR=dd/mm/yyyy\r\n"
                                          "\r\n"
                                          "[ORDER]\r\n"
                                          "0=COD_EMPL - ASC\r\n"
                                          "1=7\r\n"
                                          "\r\n"
                                          "[EXTRA]\r\n"
                                          "A=x=y;z\r\n"));
    const QList<std::pair<QString, QString>> order{{QStringLiteral("0"), QStringLiteral("COD_EMPL - ASC")},
                                                   {QStringLiteral("1"), QStringLiteral("7")}};
    EXPECT_EQ(ini.readSectionValues(QStringLiteral("ORDER")), order);
}

TEST_F(ProfileFileTest, ErasesSectionsAndDeletesKeysEverywhereTheyOccur) {
    const QString path = write(QStringLiteral("twice.ini"), "[A]\n"
                                                            "k=1\n"
                                                            "K=2\n"
                                                            "other=3\n"
                                                            "[B]\n"
                                                            "k=4\n"
                                                            "[a]\n"
                                                            "k=5\n");
    ProfileFile ini(path);
    // Removes k=1 and K=2 from [A] and k=5 from the second block [a], which stays as an empty
    // header. The k=4 under [B] is another section's key and is kept.
    ini.deleteKey(QStringLiteral("a"), QStringLiteral("K"));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("A"), QStringLiteral("k")));
    EXPECT_EQ(contentOf(path), QByteArray("[A]\nother=3\n[B]\nk=4\n[a]\n"));

    // Both blocks, [A] and [a], go together with their entries, leaving only [B].
    ini.eraseSection(QStringLiteral("A"));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("A")));
    EXPECT_EQ(contentOf(path), QByteArray("[B]\nk=4\n"));

    // Erasing a section or key that is not there is accepted quietly and leaves the bytes as they
    // were.
    ini.eraseSection(QStringLiteral("none"));
    ini.deleteKey(QStringLiteral("B"), QStringLiteral("none"));
    EXPECT_EQ(contentOf(path), QByteArray("[B]\nk=4\n"));
}

TEST_F(ProfileFileTest, MissingFileReadsEmptyAndTheFirstWriteCreatesIt) {
    ProfileFile ini(pathOf(QStringLiteral("new.ini")));
    // A file that does not exist reads as an empty one: defaults come back and nothing is raised.
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_TRUE(ini.readSections().isEmpty());
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("S")));

    ini.addSection(QStringLiteral("EMPTY"));
    // The name differs only in case from the section just added, so no second header appears.
    ini.addSection(QStringLiteral("empty"));
    ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("ñandú"));
    // A file started from nothing gets plain LF endings and UTF-8 text with no byte order mark.
    // The literal is split after \xB1 because the "a" that follows is a hex digit and would be
    // taken into the escape.
    EXPECT_EQ(contentOf(ini.fileName()), QByteArray("[EMPTY]\n\n[S]\nK=\xC3\xB1"
                                                    "and\xC3\xBA\n"));
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("EMPTY")));
    EXPECT_TRUE(ini.readSection(QStringLiteral("EMPTY")).isEmpty());
}

TEST_F(ProfileFileTest, RefusesWhatCouldNotBeReadBackAndLeavesTheFileAlone) {
    const QString path = write(QStringLiteral("safe.ini"), "[S]\nK=1\n");
    ProfileFile ini(path);
    // Each pair would read back as something else. "K\n[T]" would start a new section, "a=b" would
    // come back as key a, "[T]" would look like a header and ";K" like a comment, and " " trims to
    // nothing. The last three break the section name with a bracket, a line break or no text.
    const std::pair<const char *, const char *> names[] = {
        {"S", "K\n[T]"}, {"S", "a=b"}, {"S", "[T]"}, {"S", ";K"}, {"S", " "}, {"S]x", "K"}, {"S\nT", "K"}, {"", "K"},
    };
    for (const auto &[section, key] : names) {
        EXPECT_THROW(ini.writeString(QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("v")), Error)
            << section << "/" << key;
    }
    // Values are checked for line breaks too: this one would otherwise add a section T holding
    // X=3.
    EXPECT_THROW(ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("2\n[T]\nX=3")), Error);
    // Compared after all the refused calls, so a write made before the error was raised would show
    // here.
    EXPECT_EQ(contentOf(path), QByteArray("[S]\nK=1\n"));
}

// Missing parent folders are not created for the caller; the write fails, and the message has to
// contain the path so the user can tell which file it was.
TEST_F(ProfileFileTest, WritingIntoAMissingFolderRaisesAnErrorNamingTheFile) {
    ProfileFile ini(pathOf(QStringLiteral("no/such/folder/x.ini")));
    try {
        ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
        FAIL() << "no error raised";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(ini.fileName())) << error.what();
    }
}

TEST_F(ProfileFileTest, ReplacingTheFileKeepsItsPermissions) {
    const QString path = write(QStringLiteral("mode.ini"), "[S]\nK=1\n");
    // Owner read and write only, narrower than a newly created file normally gets, so a rewrite
    // that dropped the old mode would show.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(path, mode));
    ProfileFile(path).writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("2"));
    // The user bits describe the current user's access, not the stored mode, and are masked out.
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              mode);
}

} // namespace
} // namespace quenza
