/*
 * Exercises a tree of keys and typed values kept in an ini file, where names match without regard
 * to letter case. The fixture gives each test its own temporary folder, so a registry built on
 * storePath() starts without a store file. A test opens a key first and then reads or writes
 * values inside it. Persistence is checked either on the raw bytes of the file or through a second
 * registry on the same path.
 */
#include "platform/Errors.h"
#include "platform/UserRegistry.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenza {
namespace {

class UserRegistryTest : public testing::Test {
protected:
    // The subfolder does not exist at first: a test that writes the file by hand must create it,
    // while the other tests rely on the registry to do so.
    QString storePath() const { return m_folder.filePath(QStringLiteral("quenza/registry.ini")); }

    QTemporaryDir m_folder;
};

TEST_F(UserRegistryTest, TheCurrentUsersStoreLivesInTheConfigFolder) {
    EXPECT_EQ(UserRegistry::defaultStorePath(), test::privateRoot() + QStringLiteral("/config/quenza/registry.ini"));
    EXPECT_EQ(UserRegistry().storePath(), UserRegistry::defaultStorePath());
}

TEST_F(UserRegistryTest, ReadsAndBlanksAMarkerLeftByTheSuite) {
    UserRegistry registry(storePath());
    EXPECT_FALSE(registry.keyExists(QStringLiteral("CoSymUndoAsq")));
    // With false as the second argument a missing key is refused, not created.
    EXPECT_FALSE(registry.openKey(QStringLiteral("CoSymUndoAsq"), false));

    ASSERT_TRUE(QDir().mkpath(QFileInfo(storePath()).absolutePath()));
    QFile store(storePath());
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    // The text after the sz: tag holds an = of its own and ends in a blank; reading must split at
    // the first = only and drop the blank.
    store.write("[CoSymUndoAsq]\nCusVerK=sz:token=1;x \n");
    store.close();

    // The registry was built before the file existed, so this passes only if it looks at the store
    // again.
    ASSERT_TRUE(registry.keyExists(QStringLiteral("cosymundoasq")));
    ASSERT_TRUE(registry.openKey(QStringLiteral("CoSymUndoAsq"), false));
    EXPECT_EQ(registry.readString(QStringLiteral("cusverk")), QStringLiteral("token=1;x"));
    registry.writeString(QStringLiteral("CusVerK"), QString());
    EXPECT_EQ(registry.readString(QStringLiteral("CusVerK")), QString());
    EXPECT_TRUE(registry.valueExists(QStringLiteral("CusVerK")));

    // The registry is still alive here, so the write must have reached the file without waiting
    // for its destruction. The blanked value keeps its line and its tag.
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_EQ(store.readAll(), QByteArray("[CoSymUndoAsq]\nCusVerK=sz:\n"));
}

TEST_F(UserRegistryTest, KeepsTypedValuesInNestedKeys) {
    UserRegistry registry(storePath());
    // Both slashes part the path and a trailing one is dropped, as the currentKey() check below
    // shows.
    ASSERT_TRUE(registry.openKey(QStringLiteral("Software\\Quenza/Nomina\\"), true));
    EXPECT_EQ(registry.currentKey(), QStringLiteral("Software\\Quenza\\Nomina"));
    registry.writeInteger(QStringLiteral("Ancho"), -640);
    registry.writeString(QString(), QStringLiteral("predeterminado"));
    registry.writeString(QStringLiteral("Ruta"), QStringLiteral("/srv/nomina"));

    UserRegistry reopened(storePath());
    EXPECT_TRUE(reopened.keyExists(QStringLiteral("software")));
    // Key names match by whole path parts, so a mere prefix of "Software" is not a key.
    EXPECT_FALSE(reopened.keyExists(QStringLiteral("Soft")));
    ASSERT_TRUE(reopened.openKey(QStringLiteral("SOFTWARE\\QUENZA\\NOMINA"), false));
    EXPECT_EQ(reopened.readInteger(QStringLiteral("ancho")), -640);
    EXPECT_EQ(reopened.readString(QString()), QStringLiteral("predeterminado"));
    // A missing value is reported without an error, as nullopt or an empty string, whereas a value
    // of the other type throws.
    EXPECT_EQ(reopened.readInteger(QStringLiteral("Alto")), std::nullopt);
    EXPECT_EQ(reopened.readString(QStringLiteral("Alto")), QString());
    EXPECT_THROW(reopened.readString(QStringLiteral("Ancho")), Error);
    EXPECT_THROW(reopened.readInteger(QStringLiteral("Ruta")), Error);

    EXPECT_TRUE(reopened.deleteValue(QStringLiteral("Ruta")));
    EXPECT_FALSE(reopened.deleteValue(QStringLiteral("Ruta")));
    EXPECT_FALSE(reopened.valueExists(QStringLiteral("Ruta")));

    EXPECT_TRUE(reopened.deleteKey(QStringLiteral("Software\\Quenza")));
    // Software held nothing but the deleted subkey, so it stops existing too.
    EXPECT_FALSE(reopened.keyExists(QStringLiteral("Software")));
    EXPECT_THROW(reopened.readString(QStringLiteral("Ancho")), Error); // its key is gone
}

TEST_F(UserRegistryTest, ValuesNeedAnOpenKey) {
    UserRegistry registry(storePath());
    EXPECT_THROW(registry.writeString(QStringLiteral("CusVerK"), QString()), Error);
    EXPECT_FALSE(QFileInfo::exists(storePath()));
    // A path made only of separators names no key, even when creation is allowed.
    EXPECT_THROW(registry.openKey(QStringLiteral("\\"), true), Error);
}

TEST_F(UserRegistryTest, TheStoreIsPrivateToTheUser) {
    UserRegistry registry(storePath());
    ASSERT_TRUE(registry.openKey(QStringLiteral("CoSymUndoAsq"), true));
    registry.writeString(QStringLiteral("CusVerK"), QStringLiteral("x"));
    // Qt reports the current user's rights in separate bits beside the owner's. Masking them out
    // leaves owner, group and others to compare, which must be 0600 for the file and 0700 for its
    // folder.
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(storePath()) & ~userBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFile::permissions(QFileInfo(storePath()).absolutePath()) & ~userBits,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
} // namespace quenza
