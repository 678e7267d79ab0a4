/*
 * Exercises DataProtection end to end: protect() turns a secret into a blob, unprotect() turns it
 * back, and a 32-byte key file links the two. The other-user case relies on the default key
 * location, which follows XDG_DATA_HOME; the rest pass an explicit key path inside a temporary
 * folder that lasts for one test. Bad input and a bad key file are both expected to surface as
 * Error.
 */
#include "platform/DataProtection.h"
#include "platform/Errors.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenza {
namespace {

class DataProtectionTest : public testing::Test {
protected:
    // The quenza subfolder does not exist when a test starts, so DataProtection has to create the
    // folder as well as the key.
    QString keyPath() const { return m_folder.filePath(QStringLiteral("quenza/protection.key")); }

    QTemporaryDir m_folder;
};

TEST_F(DataProtectionTest, RoundTripsAnySecretWithAFreshNonceEachTime) {
    const DataProtection protection(keyPath());
    // The explicit length 3 keeps the leading NUL; built from the bare literal, the array would
    // stop there and repeat the empty case.
    const QByteArray secrets[] = {QByteArray(), QByteArray("clave FTP ñ"), QByteArray("\0\x01\xFF", 3),
                                  QByteArray(100000, 'x')};
    for (const QByteArray &secret : secrets) {
        const QByteArray blob = protection.protect(secret);
        // An empty array is contained in every blob and a very short one may turn up by chance, so
        // only secrets longer than 4 bytes are searched for.
        EXPECT_FALSE(secret.size() > 4 && blob.contains(secret));
        EXPECT_EQ(protection.unprotect(blob), secret) << secret.size();
    }
    EXPECT_NE(protection.protect("same"), protection.protect("same"));
}

TEST_F(DataProtectionTest, AnyChangedByteIsDetected) {
    const DataProtection protection(keyPath());
    const QByteArray blob = protection.protect("secreto");
    for (qsizetype i = 0; i < blob.size(); ++i) {
        QByteArray tampered = blob;
        // Flipping the lowest bit guarantees a different byte at every position, e.g. 0x41 becomes
        // 0x40.
        tampered[i] = char(tampered.at(i) ^ 0x01);
        EXPECT_THROW(protection.unprotect(tampered), Error) << "byte " << i;
    }
}

TEST_F(DataProtectionTest, MalformedBlobsAreRefused) {
    const DataProtection protection(keyPath());
    const QByteArray blob = protection.protect("secreto");
    // In order: nothing at all, a blob cut to 20 bytes, the first four bytes overwritten, one byte
    // too many and one too few.
    const QByteArray malformed[] = {QByteArray(), blob.left(20), QByteArray("XXXX") + blob.mid(4), blob + "x",
                                    blob.chopped(1)};
    for (const QByteArray &bytes : malformed)
        EXPECT_THROW(protection.unprotect(bytes), Error) << bytes.toHex().toStdString();
}

TEST_F(DataProtectionTest, AnotherUsersKeyCannotReadTheSecret) {
    const QByteArray blob = DataProtection().protect("de un usuario");
    EXPECT_TRUE(QFileInfo::exists(test::privateRoot() + QStringLiteral("/data/quenza/protection.key")));

    const QByteArray ownDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("other-user"))));
    const DataProtection otherUser;
    // Restored before the checks, because each later DataProtection() looks the variable up again,
    // while otherUser keeps the path it took when constructed.
    qputenv("XDG_DATA_HOME", ownDataHome);
    EXPECT_NE(otherUser.keyFilePath(), DataProtection().keyFilePath());
    try {
        otherUser.unprotect(blob);
        FAIL() << "another user's key read the secret";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("another user"))) << error.what();
    }
    EXPECT_EQ(DataProtection().unprotect(blob), QByteArray("de un usuario"));
}

TEST_F(DataProtectionTest, TheKeyFileIsPrivateAndKeptAcrossUses) {
    const QByteArray blob = DataProtection(keyPath()).protect("x");
    // Qt reports the current user's access in these bits as well as the owner's, so they are
    // masked out before comparing with 0600 and 0700.
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(keyPath()) & ~userBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFile::permissions(QFileInfo(keyPath()).absolutePath()) & ~userBits,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(QFileInfo(keyPath()).size(), 32);
    EXPECT_EQ(QFileInfo(keyPath()).absoluteDir().entryList(QDir::Files), QStringList{QStringLiteral("protection.key")});
    // A new instance reads the earlier blob, so the key must have come from the file.
    EXPECT_EQ(DataProtection(keyPath()).unprotect(blob), QByteArray("x"));
}

TEST_F(DataProtectionTest, ADamagedKeyFileIsReportedNotReplaced) {
    DataProtection(keyPath()).protect("x");
    QFile key(keyPath());
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("short");
    key.close();
    EXPECT_THROW(DataProtection(keyPath()).protect("x"), Error);
    // Still the five bytes of "short": a regenerated key would be 32 bytes and would make earlier
    // blobs unreadable.
    EXPECT_EQ(QFileInfo(keyPath()).size(), 5);
}

} // namespace
} // namespace quenza
