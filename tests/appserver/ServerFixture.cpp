/*
 * Builds the world a server test runs in: a temporary folder with a settings file, a database
 * filled through Admin with two companies and four users, and helpers that speak to a server as a
 * client would. The helpers pack their arguments into a list, call invoke by method name and
 * unpack the bytes that come back, checking the counts the server reports on the way. The same
 * tests run on SQLite or, when QUENZA_TEST_PG_HOST is set, on PostgreSQL. SetUp must write the
 * settings before anything calls config(), which reads them from the file.
 */
#include "ServerFixture.h"

#include "appserver/Admin.h"
#include "appserver/Database.h"
#include "appserver/Schema.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/ProviderProtocol.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

namespace quenza::appserver::test {

// ASSERT leaves this function alone, so a derived SetUp has to check HasFatalFailure before it
// goes on.
void ServerFixture::SetUp() {
    m_temporary = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_temporary->isValid());
    m_folder = m_temporary->path();
    QDir().mkpath(m_folder + QStringLiteral("/AppServer"));
    {
        // The block ends the life of settings, whose destructor writes the values to the file,
        // before config() reads it below.
        QSettings settings(configFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Server/DefaultProfile"), ProfileName);
        // A low iteration count keeps the many sign-ons of the tests quick; the hash is the same.
        settings.setValue(QStringLiteral("Server/PasswordIterations"), 1000);
        // The tests' many workstations share one address; and a failed sign-on waits a
        // millisecond, doubling as it does in service.
        settings.setValue(QStringLiteral("Server/MaxUnsignedPerAddress"), 64);
        settings.setValue(QStringLiteral("Server/FailedSignOnDelayMs"), 1);
        if (onPostgres()) {
            settings.setValue(ProfileName + QStringLiteral("/Driver"), QStringLiteral("QPSQL"));
            settings.setValue(ProfileName + QStringLiteral("/Host"), qEnvironmentVariable("QUENZA_TEST_PG_HOST"));
            settings.setValue(ProfileName + QStringLiteral("/Port"), qEnvironmentVariable("QUENZA_TEST_PG_PORT"));
            settings.setValue(ProfileName + QStringLiteral("/User"), qEnvironmentVariable("QUENZA_TEST_PG_USER"));
            settings.setValue(ProfileName + QStringLiteral("/Database"),
                              qEnvironmentVariable("QUENZA_TEST_PG_DATABASE"));
        } else {
            settings.setValue(ProfileName + QStringLiteral("/Driver"), QStringLiteral("QSQLITE"));
            settings.setValue(ProfileName + QStringLiteral("/Database"), databaseFile());
        }
    }
    Admin admin(config(), ProfileName);
    if (onPostgres()) {
        // The PostgreSQL database is shared by the whole run, so the tables of the previous test
        // are dropped before initDatabase makes them anew.
        for (const TableDef &table : schemaTables())
            admin.database().execute(QStringLiteral("DROP TABLE IF EXISTS ") + table.name);
    }
    admin.initDatabase();
    admin.addCompany(1, QStringLiteral("EMPRESA UNO"), QStringLiteral("UNO"), 800100200, 57);
    admin.addCompany(2, QStringLiteral("EMPRESA, DOS"), QStringLiteral("DOS"), 800100300, 57);
    // The users differ in their grants: ANA has both companies, LUIS company 2 alone, NOPERM none,
    // and CSOLO company 1 with a shorter grant than the others. Tests rely on these differences,
    // so a changed grant can turn a refusal into a success.
    admin.addUser(QStringLiteral("ANA"), QStringLiteral("Ana Pérez"), QStringLiteral("clave-ana"));
    admin.grant(QStringLiteral("ANA"), 1, QStringLiteral("CSS"));
    admin.grant(QStringLiteral("ANA"), 2, QStringLiteral("DNN"));
    admin.addUser(QStringLiteral("LUIS"), QStringLiteral("Luis Gómez"), QStringLiteral("clave-luis"));
    admin.grant(QStringLiteral("LUIS"), 2, QStringLiteral("CSS"));
    admin.addUser(QStringLiteral("NOPERM"), QStringLiteral("Sin permisos"), QStringLiteral("clave-noperm"));
    admin.addUser(QStringLiteral("CSOLO"), QStringLiteral("Solo tipo"), QStringLiteral("clave-csolo"));
    admin.grant(QStringLiteral("CSOLO"), 1, QStringLiteral("C"));
}

void ServerFixture::TearDown() {
    // Destroying the QTemporaryDir deletes the folder and all that is in it.
    m_temporary.reset();
}

// Loads the file anew at each call, so a test that changes a setting must do so before it builds
// the server that should see it.
ServerConfig ServerFixture::config() const {
    return ServerConfig::load(configFile());
}

QVariantList ServerFixture::loginRequest(const QString &user, const QString &credential, int company) {
    return {ProfileName,
            user,
            credential,
            QStringLiteral("C"),
            company,
            QStringLiteral("ZVaZeduv"),
            QStringLiteral("127.0.0.1"),
            QStringLiteral("NET")};
}

// Two things must hold: ProgramLogin returns 0, and the flag in place 4 of the list it writes back
// is not set. Place 3 of that list holds the text shown on failure. As the ASSERTs only leave this
// function, a calling test goes on unless it checks for a fatal failure.
void ServerFixture::signOn(automation::Dispatch &server, const QString &user, const QString &password, int company) {
    QVariantList arguments{loginRequest(user, password, company), QVariant(), QString()};
    ASSERT_EQ(server.invoke(QStringLiteral("ProgramLogin"), arguments).toInt(), 0)
        << arguments.at(2).toString().toStdString();
    ASSERT_FALSE(arguments.at(1).toList().value(4).toBool())
        << arguments.at(1).toList().value(3).toString().toStdString();
}

// One insert for each company, in the order given: 3 becomes the host ftp3 with the password
// secreto-3. An empty list gives a delta with fields and no records.
dataset::Delta ServerFixture::transferSettingsInserts(const QList<int> &companies) {
    using dataset::FieldType;
    dataset::Delta delta;
    delta.fields = {{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true},
                    {QStringLiteral("FTP_DRIP"), FieldType::String, 20},
                    {QStringLiteral("FTP_PASS"), FieldType::String, 50}};
    for (const int company : companies)
        delta.records.append({dataset::UpdateKind::Insert,
                              {},
                              {QVariant::fromValue(qint16(company)), QStringLiteral("ftp%1").arg(company),
                               QStringLiteral("secreto-%1").arg(company)}});
    return delta;
}

dataset::DataPacket ServerFixture::fetch(automation::Dispatch &server, const QString &provider,
                                         const QString &commandText, const QList<dataset::Param> &params) {
    // -1 asks for all rows. The empty third place receives the number of rows from the server.
    QVariantList arguments{provider, -1, QVariant(), 0, commandText, dataset::paramsToVariant(params), QVariant()};
    const QVariant bytes = server.invoke(QString::fromLatin1(automation::provider::GetRecords), arguments);
    const dataset::DataPacket packet = dataset::DataPacket::fromBytes(bytes.toByteArray());
    // The reported number must agree with the packet. EXPECT, because ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_EQ(arguments.at(2).toInt(), packet.rows.size());
    return packet;
}

// Returns nothing; a refused text shows as an exception from invoke, which the caller may expect.
void ServerFixture::execute(automation::Dispatch &server, const QString &commandText,
                            const QList<dataset::Param> &params) {
    QVariantList arguments{QStringLiteral("DtsPTemporal"), commandText, dataset::paramsToVariant(params), QVariant()};
    server.invoke(QString::fromLatin1(automation::provider::Execute), arguments);
}

QList<dataset::UpdateError> ServerFixture::apply(automation::Dispatch &server, const QString &provider,
                                                 const dataset::Delta &delta, int maxErrors) {
    QVariantList arguments{provider, delta.toBytes(), maxErrors, QVariant(), QVariant()};
    const QVariant bytes = server.invoke(QString::fromLatin1(automation::provider::ApplyUpdates), arguments);
    const QList<dataset::UpdateError> errors = dataset::updateErrorsFromBytes(bytes.toByteArray());
    // The server also writes the number of errors into the fourth place, which must match the list
    // it returned.
    EXPECT_EQ(arguments.at(3).toInt(), errors.size());
    return errors;
}

bool ServerFixture::onPostgres() {
    return !qEnvironmentVariableIsEmpty("QUENZA_TEST_PG_HOST");
}

// On SQLite the database is a file, and its name stands in for the database name.
QString ServerFixture::expectedDatabaseName() const {
    return onPostgres() ? qEnvironmentVariable("QUENZA_TEST_PG_DATABASE") : QStringLiteral("prueba.db");
}

// Opens a connection of its own and bypasses the server, so secrets appear as stored and
// uncommitted changes do not appear. Gives the first column of the first row, or an invalid
// QVariant when there is none.
QVariant ServerFixture::rawValue(const QString &sql) const {
    Database database(*config().profile(ProfileName));
    // Declared after database so that it is destroyed first, while the connection is still open.
    QSqlQuery query = database.run(sql);
    return query.next() ? query.value(0) : QVariant();
}

// For PostgreSQL alone, whose pg_stat_activity view it reads. Returns as soon as some session of
// this database waits for a lock. ended is asked first in each round, so that work which finishes
// without ever waiting does not keep the loop going.
void ServerFixture::waitForALockWait(const std::function<bool()> &ended) const {
    const QString waiting = QStringLiteral(
        "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock'");
    while (!ended() && rawValue(waiting).toInt() == 0)
        QThread::msleep(10);
}

// Makes an input parameter; the name goes without the colon it has in the SQL text.
dataset::Param param(const char *name, const QVariant &value, dataset::FieldType type) {
    return {QString::fromLatin1(name), value, type, dataset::ParamDirection::Input};
}

} // namespace quenza::appserver::test
