/*
 * Tests the two ways the server keeps secrets: salted password hashes, which can be checked but
 * not turned back, and sealed texts, which open again with the key file they were sealed under. No
 * server or database is involved.
 */
#include "appserver/PasswordHash.h"
#include "appserver/SecretBox.h"
#include "platform/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenza::appserver {
namespace {

TEST(PasswordHash, VerifiesOnlyTheRightPasswordAndUsesAFreshSalt) {
    const QString first = password::hash(QStringLiteral("clave"), 1000);
    // The same password gives a different text each time because of the salt, so stored texts
    // cannot be compared with each other. verify gets just the password and the stored text, and
    // takes the salt and the iteration count from the latter.
    const QString second = password::hash(QStringLiteral("clave"), 1000);
    EXPECT_TRUE(first.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    EXPECT_NE(first, second);
    EXPECT_TRUE(password::verify(QStringLiteral("clave"), first));
    EXPECT_FALSE(password::verify(QStringLiteral("Clave"), first));
    EXPECT_FALSE(password::verify(QStringLiteral(""), first));
}

// A text that cannot be read must count as a wrong password and not throw. The last one has a
// known scheme and a numeric count, so it can fail only on its final parts.
TEST(PasswordHash, NeverMatchesAMalformedStoredText) {
    for (const char *stored :
         {"", "clave", "pbkdf2-sha256$x$AAAA$AAAA", "md5$1$AAAA$AAAA", "pbkdf2-sha256$1000$AAAA$AAAA"})
        EXPECT_FALSE(password::verify(QStringLiteral("clave"), QString::fromLatin1(stored))) << stored;
}

TEST(SecretBox, SealsUnderAPrivateKeyFileAndOpensWithTheSameKeyLater) {
    QTemporaryDir folder;
    // The folder server does not exist yet; the first SecretBox has to create it along with the
    // key.
    const QString keyFile = folder.path() + QStringLiteral("/server/server.key");
    const QString sealed = SecretBox(keyFile).seal(QStringLiteral("ftp-secreto"), QStringLiteral("E1"));
    EXPECT_FALSE(sealed.contains(QStringLiteral("ftp-secreto")));
    EXPECT_EQ(SecretBox::ownerOf(sealed), QStringLiteral("E1"));
    EXPECT_EQ(QFileInfo(keyFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // A new SecretBox on the same path must read the existing key, not make another.
    EXPECT_EQ(SecretBox(keyFile).open(sealed), QStringLiteral("ftp-secreto"));
}

TEST(SecretBox, RefusesAValueMovedToAnotherOwnerOrTamperedWith) {
    QTemporaryDir folder;
    const SecretBox box(folder.path() + QStringLiteral("/server.key"));
    const QString sealed = box.seal(QStringLiteral("ftp-secreto"), QStringLiteral("E1"));
    QString moved = sealed;
    // Just the readable owner changes from E1 to E2. That open throws shows the owner is bound
    // into the sealed part.
    moved.replace(QStringLiteral("enc1:E1:"), QStringLiteral("enc1:E2:"));
    EXPECT_THROW(box.open(moved), Error);
    QString tampered = sealed;
    // Swaps one character near the end, with B in place of an A, so that the text always differs.
    tampered[tampered.size() - 3] =
        tampered.at(tampered.size() - 3) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_THROW(box.open(tampered), Error);
    const SecretBox otherKey(folder.path() + QStringLiteral("/other.key"));
    EXPECT_THROW(otherKey.open(sealed), Error);
}

} // namespace
} // namespace quenza::appserver
