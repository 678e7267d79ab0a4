/*
 * Checks how Library maps a Windows DLL name to a shared object, searches for it, resolves
 * functions and releases it. The tests load a small probe library whose one function returns a
 * known number, so the answer tells which copy was loaded. loadedLibraries() gives the independent
 * view of what the process holds, which shows whether a handle's lifetime really controls loading
 * and unloading.
 */
#include "platform/Errors.h"
#include "platform/LibraryLoader.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace quenza {
namespace {

// Given in DLL form on purpose: load() has to turn it into libZqSystemProbe.so.
const QString probeName = QStringLiteral("ZqSystemProbe.dll");

// Compares the bare file name, not the path, so it cannot tell two copies of the same library
// apart.
bool isLoaded(const QString &fileName) {
    const QList<LoadedLibrary> libraries = loadedLibraries();
    return std::any_of(libraries.cbegin(), libraries.cend(),
                       [&](const LoadedLibrary &library) { return library.fileName == fileName; });
}

TEST(LibraryLoaderTest, DllNamesMapToSharedObjectNames) {
    EXPECT_EQ(Library::fileNameFor(QStringLiteral("ZOpParams.dll")), QStringLiteral("libZOpParams.so"));
    EXPECT_EQ(Library::fileNameFor(QStringLiteral("ZOpError.DLL")), QStringLiteral("libZOpError.so"));
    // A name without the .dll extension passes through unchanged, with no prefix or suffix added.
    EXPECT_EQ(Library::fileNameFor(QStringLiteral("libc.so.6")), QStringLiteral("libc.so.6"));
}

TEST(LibraryLoaderTest, FindsTheLibraryBesideTheModuleAndUnloadsItWhenReleased) {
    EXPECT_EQ(QFileInfo(Library::moduleFolder()).canonicalFilePath(),
              QFileInfo(test::builtLibrary(QStringLiteral("libquenza_platform.so"))).canonicalPath());
    {
        const Library probe = Library::load(probeName);
        EXPECT_EQ(QFileInfo(probe.path()).canonicalFilePath(),
                  QFileInfo(test::builtLibrary(QStringLiteral("libZqSystemProbe.so"))).canonicalFilePath());
        // The pointer is good only while probe lives, so it is called inside this block.
        const auto answer = probe.resolve<int (*)()>("ZqProbeAnswer");
        EXPECT_EQ(answer(), 42);
        EXPECT_TRUE(isLoaded(QStringLiteral("libZqSystemProbe.so")));
    }
    // Holds only if no other handle to the probe is open in the process, since the loader counts
    // references.
    EXPECT_FALSE(isLoaded(QStringLiteral("libZqSystemProbe.so")));
}

TEST(LibraryLoaderTest, TheCopyInTheGivenFolderWinsOverTheModulesOne) {
    // Both copies share a file name and differ in their answer: 7 comes from the variant folder,
    // 42 from the copy beside the module.
    const Library variant = Library::load(probeName, QString::fromUtf8(ZQ_PROBE_VARIANT_DIR));
    EXPECT_EQ(variant.resolve<int (*)()>("ZqProbeAnswer")(), 7);
}

TEST(LibraryLoaderTest, FallsBackToTheLibraryPath) {
    QTemporaryDir emptyFolder;
    // Nothing is found in the empty folder, so the bare name goes to the system loader, and path()
    // stays that bare name instead of a full path.
    const Library c = Library::load(QStringLiteral("libc.so.6"), emptyFolder.path());
    EXPECT_EQ(c.path(), QStringLiteral("libc.so.6"));
    // The signature is not strlen's; the pointer is only compared with null and must not be called
    // through this type.
    EXPECT_NE(c.resolve<void (*)()>("strlen"), nullptr);
}

TEST(LibraryLoaderTest, FailuresNameTheLibraryOrFunctionAndCarryTheLoaderMessage) {
    try {
        Library::load(QStringLiteral("ZqMissing.dll"));
        FAIL() << "no error raised";
    } catch (const OSError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Cannot load the library ZqMissing.dll: ")))
            << error.what();
        // The requested name opens the message, while the mapped file name comes later, in the
        // loader's own text.
        EXPECT_TRUE(error.message().contains(QStringLiteral("libZqMissing.so"))) << error.what();
    }
    const Library probe = Library::load(probeName);
    try {
        probe.resolveAddress("ZqNoSuchFunction");
        FAIL() << "no error raised";
    } catch (const OSError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("ZqSystemProbe.dll"))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("ZqNoSuchFunction"))) << error.what();
    }
}

TEST(LibraryLoaderTest, MovingAHandleKeepsTheLibraryLoadedOnce) {
    Library first = Library::load(probeName);
    Library second = std::move(first);
    EXPECT_EQ(second.resolve<int (*)()>("ZqProbeAnswer")(), 42);
    Library third = Library::load(QStringLiteral("libc.so.6"));
    // Assigning over a handle that already holds libc checks that the target takes over the probe,
    // and that the emptied source does not close it when destroyed.
    third = std::move(second);
    EXPECT_TRUE(isLoaded(QStringLiteral("libZqSystemProbe.so")));
    EXPECT_EQ(third.resolve<int (*)()>("ZqProbeAnswer")(), 42);
}

TEST(LibraryLoaderTest, ListsTheLoadedLibrariesWithTheirPaths) {
    const QList<LoadedLibrary> libraries = loadedLibraries();
    const auto platform = std::find_if(libraries.cbegin(), libraries.cend(), [](const LoadedLibrary &library) {
        return library.fileName == QStringLiteral("libquenza_platform.so");
    });
    // Fatal on purpose, because the next check dereferences the iterator.
    ASSERT_NE(platform, libraries.cend());
    EXPECT_EQ(QFileInfo(platform->path).canonicalFilePath(),
              QFileInfo(test::builtLibrary(QStringLiteral("libquenza_platform.so"))).canonicalFilePath());
    for (const LoadedLibrary &library : libraries)
        EXPECT_TRUE(QFileInfo(library.path).isAbsolute()) << library.path.toStdString();
}

} // namespace
} // namespace quenza
