/*
 * Checks remote path handling on strings alone, with no server. Resolving turns a current
 * directory and a target into one normalized absolute path, while names that could break a command
 * or leave the directory must throw Error.
 */
#include "platform/Errors.h"
#include "platform/ftp/RemotePath.h"

#include <gtest/gtest.h>

namespace quenza::ftp {
namespace {

TEST(RemotePathTest, ResolvesAbsoluteRelativeAndParentTargets) {
    struct Case {
        const char *current;
        const char *target;
        const char *expected;
    };
    // In "/NORTE" + "a/./../b//c", ".." cancels "a" while "." and the empty segment vanish,
    // leaving "/NORTE/b/c". Going above the root stays at "/", and an empty target keeps the
    // current directory.
    const Case cases[] = {
        {"/", "NORTE", "/NORTE"},
        {"/NORTE", "Resultados", "/NORTE/Resultados"},
        {"/NORTE/Resultados", "..", "/NORTE"},
        {"/NORTE", "..", "/"},
        {"/", "..", "/"},
        {"/NORTE", "/", "/"},
        {"/NORTE", "/SUR/Resultados/", "/SUR/Resultados"},
        {"/NORTE", "a/./../b//c", "/NORTE/b/c"},
        {"/NORTE", "", "/NORTE"},
        {"/", "PERSONAL DE DOBLE CONDICIÓN", "/PERSONAL DE DOBLE CONDICIÓN"},
    };
    for (const Case &row : cases)
        EXPECT_EQ(RemotePath::resolve(QString::fromUtf8(row.current), QString::fromUtf8(row.target)),
                  QString::fromUtf8(row.expected))
            << row.current << " + " << row.target;
    EXPECT_EQ(RemotePath::parent(QStringLiteral("/NORTE/Resultados")), QStringLiteral("/NORTE"));
    EXPECT_EQ(RemotePath::parent(QStringLiteral("/")), QStringLiteral("/"));
}

TEST(RemotePathTest, RefusesNamesThatWouldInjectFtpCommands) {
    // A line break ends an FTP command, so the rest would be read as a second one, here DELE b.
    EXPECT_THROW(RemotePath::resolve(QStringLiteral("/"), QStringLiteral("a\r\nDELE b")), Error);
    EXPECT_THROW(RemotePath::resolve(QStringLiteral("/"), QStringLiteral("a\nb")), Error);
    // Stricter than resolve(): ".." and "a/b" are valid targets there, but not names of a single
    // entry.
    for (const QString &name :
         {QString(), QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("."), QStringLiteral("x\r\nDELE y")})
        EXPECT_THROW(RemotePath::checkEntryName(name), Error) << name.toStdString();
    EXPECT_NO_THROW(RemotePath::checkEntryName(QStringLiteral("WPZ_PERSONAL DE DOBLE CONDICIÓN.INF")));
}

} // namespace
} // namespace quenza::ftp
