#pragma once

#include "appserver/ServerConfig.h"
#include "platform/dataset/DataPacket.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quenza::automation {
class Dispatch;
}

namespace quenza::appserver::test {

inline const QString ProfileName = QStringLiteral("PRUEBA");

// A server configuration in a fresh temporary folder with one database profile, seeded with:
//   companies 1 "EMPRESA UNO" and 2 "EMPRESA, DOS" (a comma in the name),
//   ANA (password "clave-ana"): company 1 with "CSS", company 2 with "DNN";
//   LUIS ("clave-luis"): company 2 only, "CSS";
//   NOPERM ("clave-noperm"): no company;  CSOLO ("clave-csolo"): company 1 with "C" alone.
// The profile is a SQLite file in the folder, or, when QUENZA_TEST_PG_HOST is set, the PostgreSQL
// database named by QUENZA_TEST_PG_HOST, _PORT, _USER and _DATABASE, emptied before each test (so
// the tests of one such database run one at a time).
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ServerConfig config() const;
    // Laid out as $QUENZA_HOME is, so the in-process library finds it with QUENZA_HOME = m_folder.
    QString configFile() const { return m_folder + QStringLiteral("/AppServer/appserver.ini"); }
    QString databaseFile() const { return m_folder + QStringLiteral("/prueba.db"); }
    static bool onPostgres();
    // The database name the sign-on answer reports.
    QString expectedDatabaseName() const;

    // The sign-on request of the module with the given user and credential.
    static QVariantList loginRequest(const QString &user, const QString &credential, int company = 1);
    // Signs on through `server`, expecting success.
    static void signOn(automation::Dispatch &server, const QString &user, const QString &password, int company = 1);

    static dataset::DataPacket fetch(automation::Dispatch &server, const QString &provider, const QString &commandText,
                                     const QList<dataset::Param> &params = {});
    static void execute(automation::Dispatch &server, const QString &commandText,
                        const QList<dataset::Param> &params = {});
    // Applies a delta; returns the rejected records.
    static QList<dataset::UpdateError> apply(automation::Dispatch &server, const QString &provider,
                                             const dataset::Delta &delta, int maxErrors = -1);

    // Inserts of transfer settings (NM_COTRA) for each company, each with a password of its own,
    // "secreto-<company>".
    static dataset::Delta transferSettingsInserts(const QList<int> &companies);

    // Reads a stored value straight from the database, bypassing the server.
    QVariant rawValue(const QString &sql) const;
    // PostgreSQL: waits until a connection to the test database waits for a lock another one holds,
    // or until `ended` says the work that would wait has ended.
    void waitForALockWait(const std::function<bool()> &ended) const;

    QString m_folder;

private:
    std::unique_ptr<QTemporaryDir> m_temporary;
};

dataset::Param param(const char *name, const QVariant &value, dataset::FieldType type = dataset::FieldType::String);

} // namespace quenza::appserver::test
