/*
 * Tests the registry that maps class ids and program ids to a library or a network server, kept in
 * a text file. Most tests write through one instance and read through a new one, so what they see
 * has passed through the file. Lookups ignore letter case, a write replaces only the entry of its
 * class, and sections edited by hand are kept. Entries that the file could not hold are refused
 * before anything is written.
 */
#include "platform/Errors.h"
#include "platform/automation/ClassRegistry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using quenza::automation::ClassEntry;
using quenza::automation::ClassRegistry;

namespace {

class ClassRegistryTest : public testing::Test {
protected:
    // The "sub" folder does not exist at first, so a write has to create it.
    QString path() const { return m_folder.filePath(QStringLiteral("sub/classes.ini")); }

    // An entry served by a library: no factory symbol, no port, no TLS. The id is in lower case on
    // purpose, to show how it is stored.
    static ClassEntry netServer() {
        return ClassEntry{QStringLiteral("{c661a159-e85f-4e5c-9bea-e54eb3038e77}"),
                          QStringLiteral("ZVaZeduvBD.ZVaZeduv"),
                          QStringLiteral("/opt/quenza/lib/libZVaZeduvBD.so"),
                          {},
                          0,
                          false};
    }
    // The opposite kind: no library, but a server port with TLS.
    static ClassEntry classicServer() {
        return ClassEntry{QStringLiteral("{5548CBC8-FCAC-4A70-ABC7-E8C510E365B1}"),
                          QStringLiteral("ZVaZeduv.ZVaZeduvDmr"),
                          {},
                          {},
                          57140,
                          true};
    }

    QTemporaryDir m_folder;
};

TEST_F(ClassRegistryTest, MissingFileIsAnEmptyRegistry) {
    ClassRegistry registry(path());
    // A missing file is no error; a first start simply finds no classes.
    EXPECT_TRUE(registry.entries().isEmpty());
    EXPECT_FALSE(registry.findByProgId(QStringLiteral("ZVaZeduvBD.ZVaZeduv")));
}

TEST_F(ClassRegistryTest, WrittenEntriesAreFoundByEitherIdentityRegardlessOfCase) {
    // Each write uses its own short-lived instance, so the second one must keep what the first
    // left in the file.
    ClassRegistry(path()).write(netServer());
    ClassRegistry(path()).write(classicServer());

    const ClassRegistry registry(path());
    const auto byClassId = registry.findByClassId(QStringLiteral("{C661A159-E85F-4E5C-9BEA-E54EB3038E77}"));
    ASSERT_TRUE(byClassId);
    EXPECT_EQ(byClassId->classId, QStringLiteral("{C661A159-E85F-4E5C-9BEA-E54EB3038E77}")); // stored upper case
    EXPECT_EQ(byClassId->progId, QStringLiteral("ZVaZeduvBD.ZVaZeduv"));
    EXPECT_EQ(byClassId->inprocLibrary, QStringLiteral("/opt/quenza/lib/libZVaZeduvBD.so"));
    // The entry was written without a symbol; reading fills in this default.
    EXPECT_EQ(byClassId->factorySymbol, QStringLiteral("QuenzaCreateObject"));
    EXPECT_EQ(byClassId->remotePort, 0);

    const auto byProgId = registry.findByProgId(QStringLiteral("zvazeduv.zvazeduvdmr"));
    ASSERT_TRUE(byProgId);
    EXPECT_EQ(byProgId->classId, QStringLiteral("{5548CBC8-FCAC-4A70-ABC7-E8C510E365B1}"));
    EXPECT_EQ(byProgId->remotePort, 57140);
    EXPECT_TRUE(byProgId->remoteTls);
    EXPECT_TRUE(byProgId->inprocLibrary.isEmpty());

    EXPECT_TRUE(registry.findByClassId(QStringLiteral("{5548cbc8-fcac-4a70-abc7-e8c510e365b1}")));
    EXPECT_FALSE(registry.findByClassId(QStringLiteral("{00000000-0000-0000-0000-000000000001}")));
    // A text that is no class id gives no result instead of an error, unlike in write().
    EXPECT_FALSE(registry.findByClassId(QStringLiteral("not a class id")));
    // A program id must match as a whole; the part before the dot is not enough.
    EXPECT_FALSE(registry.findByProgId(QStringLiteral("ZVaZeduvBD")));
}

TEST_F(ClassRegistryTest, WriteReplacesTheEntryOfTheSameClassAndKeepsOthers) {
    ClassRegistry registry(path());
    registry.write(netServer());
    registry.write(classicServer());
    ClassEntry moved = netServer();
    // The id now differs from the first write in letter case only, so the entry must be replaced
    // and not added as a third.
    moved.classId = moved.classId.toUpper();
    moved.inprocLibrary = QStringLiteral("/usr/lib/libZVaZeduvBD.so");
    registry.write(moved);

    const ClassRegistry reread(path());
    ASSERT_EQ(reread.entries().size(), 2);
    EXPECT_EQ(reread.findByProgId(QStringLiteral("ZVaZeduvBD.ZVaZeduv"))->inprocLibrary,
              QStringLiteral("/usr/lib/libZVaZeduvBD.so"));
    EXPECT_TRUE(reread.findByProgId(QStringLiteral("ZVaZeduv.ZVaZeduvDmr")));
}

TEST_F(ClassRegistryTest, EntriesWrittenByAnotherInstanceSurviveAWrite) {
    // This instance is created while there is no file, and the other class is written behind its
    // back. Its own write must add to what the file holds by then, not put back its older view.
    ClassRegistry first(path());
    ClassRegistry(path()).write(classicServer());
    first.write(netServer());
    EXPECT_EQ(ClassRegistry(path()).entries().size(), 2);
}

TEST_F(ClassRegistryTest, RemoveDropsOnlyThatClass) {
    ClassRegistry registry(path());
    registry.write(netServer());
    registry.write(classicServer());
    registry.remove(QStringLiteral("{c661a159-e85f-4e5c-9bea-e54eb3038e77}"));
    // Removing a class that is not registered does nothing and raises no error.
    registry.remove(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));

    const ClassRegistry reread(path());
    EXPECT_FALSE(reread.findByProgId(QStringLiteral("ZVaZeduvBD.ZVaZeduv")));
    EXPECT_TRUE(reread.findByProgId(QStringLiteral("ZVaZeduv.ZVaZeduvDmr")));
}

TEST_F(ClassRegistryTest, FileIsReadableTextThatAPersonCanEdit) {
    ClassRegistry(path()).write(classicServer());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The section is named by the class id and the program id comes first in it.
    EXPECT_TRUE(
        text.contains(QStringLiteral("[{5548CBC8-FCAC-4A70-ABC7-E8C510E365B1}]\nProgID=ZVaZeduv.ZVaZeduvDmr\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("RemotePort=57140\n")));

    // Hand edits: comments, blanks, other letter case of keys, keys of later versions.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The values must be found although the id is in lower case, the keys vary in case, blanks
    // surround "progid" and its value, and one key is unknown.
    file.write("; edited\n\n[{5548cbc8-fcac-4a70-abc7-e8c510e365b1}]\n  progid = Edited.Name \nREMOTEPORT=1234\n"
               "Remotetls=1\nComment=kept out\n");
    file.close();
    const auto entry = ClassRegistry(path()).findByProgId(QStringLiteral("edited.name"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->remotePort, 1234);
    EXPECT_TRUE(entry->remoteTls);

    // Writing the class again updates the hand-written section in place, comments included.
    ClassEntry rewritten = *entry;
    // Only the port changes, so the rest of the entry goes back as it was read.
    rewritten.remotePort = 4321;
    ClassRegistry(path()).write(rewritten);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString after = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(after.startsWith(QStringLiteral("; edited\n"))) << after.toStdString();
    // The search text has no letters, so it counts the section in either case; a second one would
    // mean that the write had appended instead of updating.
    EXPECT_EQ(after.count(QStringLiteral("[{5548")), 1) << after.toStdString();
    EXPECT_EQ(ClassRegistry(path()).findByProgId(QStringLiteral("Edited.Name"))->remotePort, 4321);
}

TEST_F(ClassRegistryTest, LinesThatAreNoClassesAreIgnoredButABadPortIsRefused) {
    // The file is written directly here, and QFile does not create folders.
    QDir().mkpath(m_folder.filePath(QStringLiteral("sub")));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A key before any section, a line that is no key, and a section whose name is no class id,
    // together with its key, are all skipped. Only the last section counts.
    file.write("ProgID=Outside\ngarbage\n[not-a-guid]\nProgID=Other\n"
               "[{5548CBC8-FCAC-4A70-ABC7-E8C510E365B1}]\nProgID=Kept\n");
    file.close();
    const ClassRegistry registry(path());
    ASSERT_EQ(registry.entries().size(), 1);
    EXPECT_EQ(registry.entries().first().progId, QStringLiteral("Kept"));

    // The line goes to the end of the file and so belongs to the last section, the valid one.
    // 99999 is above 65535, the highest port.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("RemotePort=99999\n");
    file.close();
    try {
        // The file is read on construction, so the error appears here. It names the file, the
        // class and the value, which is what someone needs to mend a hand edit.
        ClassRegistry broken(path());
        FAIL() << "no error";
    } catch (const quenza::Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Class registry %1, class {5548CBC8-FCAC-4A70-ABC7-E8C510E365B1}: "
                                                  "\"99999\" is no port")
                                       .arg(path()));
    }
}

TEST_F(ClassRegistryTest, WriteRefusesWhatTheFileCannotHold) {
    ClassRegistry registry(path());
    ClassEntry entry = netServer();
    // A program id in place of the class id, which cannot serve as a section name.
    entry.classId = QStringLiteral("ZVaZeduvBD.ZVaZeduv");
    EXPECT_THROW(registry.write(entry), quenza::ConversionError);
    entry = netServer();
    // Written as it is, the line break would end the value and the rest would be read as the
    // header of another class.
    entry.inprocLibrary = QStringLiteral("/tmp/a\n[{5548CBC8-FCAC-4A70-ABC7-E8C510E365B1}]");
    EXPECT_THROW(registry.write(entry), quenza::Error);
    entry = netServer();
    entry.remotePort = 70000;
    EXPECT_THROW(registry.write(entry), quenza::Error);
    // None of the three refused writes may leave a trace, not even an empty file.
    EXPECT_FALSE(QFile::exists(path()));
}

// The variable with the full path takes precedence; without it the file lies under the user's
// configuration folder.
TEST(ClassRegistryLocation, FollowsTheEnvironment) {
    const QByteArray saved = qgetenv("QUENZA_CLASS_REGISTRY");
    qunsetenv("QUENZA_CLASS_REGISTRY");
    // The expected path is built from XDG_CONFIG_HOME, so the test relies on that variable being
    // set for the run.
    EXPECT_EQ(ClassRegistry::defaultFilePath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quenza/classes.ini"));
    qputenv("QUENZA_CLASS_REGISTRY", "/somewhere/classes.ini");
    // The path need not exist, since opening a registry without a file gives an empty one.
    EXPECT_EQ(ClassRegistry::open().filePath(), QStringLiteral("/somewhere/classes.ini"));
    if (saved.isEmpty())
        qunsetenv("QUENZA_CLASS_REGISTRY");
    else
        qputenv("QUENZA_CLASS_REGISTRY", saved);
}

} // namespace
