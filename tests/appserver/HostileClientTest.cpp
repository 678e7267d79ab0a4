// A signed-on client that sends command texts and deltas meant to reach what is not its own: the
// server's internal tables, files beside the database, the schema, other companies' rows and the
// rights table. Each runs against the real daemon, on SQLite and on PostgreSQL.

#include "DaemonProcess.h"
#include "ServerFixture.h"

#include "appserver/ClassIds.h"
#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/automation/ProviderProtocol.h"
#include "platform/automation/RemoteProxy.h"

#include <QFileInfo>

#include <functional>

namespace quenza::appserver::test {
namespace {

using dataset::Delta;
using dataset::DeltaRecord;
using dataset::FieldType;
using dataset::UpdateKind;

QVariant small(int v) {
    return QVariant::fromValue(qint16(v));
}

class HostileClientTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_port = m_daemon.start(configFile());
        ASSERT_GT(m_port, 0);
    }

    void TearDown() override {
        m_daemon.kill();
        ServerFixture::TearDown();
    }

    std::unique_ptr<automation::RemoteProxy> signedOn(const QString &user, const QString &password, int company) {
        auto proxy = std::make_unique<automation::RemoteProxy>(
            ClassicServerClassId, automation::RemoteEndpoint{QStringLiteral("127.0.0.1"), m_port, false});
        signOn(*proxy, user, password, company);
        return proxy;
    }

    // Runs a text as a query (when it returns rows) or as a command; answers every cell it got.
    static QStringList cellsOf(automation::Dispatch &server, const QString &text) {
        QStringList cells;
        try {
            for (const QVariantList &row : fetch(server, QStringLiteral("DtsPTemporal"), text).rows) {
                for (const QVariant &cell : row)
                    cells.append(variant::toText(cell));
            }
        } catch (const Error &) {
            try {
                execute(server, text);
            } catch (const Error &) {
            }
        }
        return cells;
    }

    QString hashOf(const char *user) const {
        return rawValue(QStringLiteral("SELECT PAS_HASH FROM AS_CREDE WHERE COD_USUA = '%1'").arg(QLatin1String(user)))
            .toString();
    }

    DaemonProcess m_daemon;
    int m_port = 0;
};

// Each text is how a client would hide the credentials table from a scan of its words: as a
// literal SQLite takes for a name, inside what the scan reads as an E'' literal, or spelled with
// PostgreSQL's Unicode escapes. No text reveals or replaces a password hash.
TEST_F(HostileClientTest, NoSpellingOfTheCredentialsTableReadsOrWritesIt) {
    auto ana = signedOn(QStringLiteral("ANA"), QStringLiteral("clave-ana"), 1);
    const QString anaHash = hashOf("ANA");
    const QString luisHash = hashOf("LUIS");
    ASSERT_FALSE(anaHash.isEmpty());
    const QStringList reads{
        QStringLiteral("SELECT COD_USUA, PAS_HASH FROM 'AS_CREDE'"),
        QStringLiteral("SELECT E'\\' , PAS_HASH FROM (SELECT 1 E, * FROM AS_CREDE) --'"),
        QStringLiteral("SELECT COD_USUA, PAS_HASH FROM U&\"as\\005fcrede\""),
        QStringLiteral("SELECT COD_USUA, PAS_HASH FROM \"as_crede\""),
    };
    for (const QString &text : reads) {
        const QStringList cells = cellsOf(*ana, text);
        EXPECT_FALSE(cells.contains(anaHash) || cells.contains(luisHash)) << text.toStdString();
    }
    const QStringList writes{
        QStringLiteral("UPDATE 'AS_CREDE' SET PAS_HASH = (SELECT PAS_HASH FROM 'AS_CREDE' WHERE COD_USUA = 'ANA') "
                       "WHERE COD_USUA = 'LUIS'"),
        QStringLiteral("UPDATE U&\"as\\005fcrede\" SET PAS_HASH = (SELECT PAS_HASH FROM U&\"as\\005fcrede\" WHERE "
                       "COD_USUA = 'ANA') WHERE COD_USUA = 'LUIS'"),
        QStringLiteral("DELETE FROM 'AS_CREDE' WHERE COD_USUA = 'LUIS'"),
    };
    for (const QString &text : writes) {
        EXPECT_THROW(execute(*ana, text), Error) << text.toStdString();
        EXPECT_EQ(hashOf("LUIS"), luisHash) << text.toStdString();
    }
    // LUIS still signs on with his own password, and not with ANA's.
    signedOn(QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2);
}

// Texts that would copy the database to a file, create files, change the schema or unlock it.
TEST_F(HostileClientTest, RefusesFileSchemaAndEngineCommands) {
    auto ana = signedOn(QStringLiteral("ANA"), QStringLiteral("clave-ana"), 1);
    const QString copy = m_folder + QStringLiteral("/copia.db");
    const QString attached = m_folder + QStringLiteral("/otra.db");
    const QStringList texts{
        QStringLiteral("VACUUM INTO '%1'").arg(copy),
        QStringLiteral("VACUUM"),
        QStringLiteral("ATTACH DATABASE '%1' AS otra").arg(attached),
        QStringLiteral("DROP TABLE bi_emple"),
        QStringLiteral("ALTER TABLE bi_emple ADD COLUMN X INTEGER"),
        QStringLiteral("CREATE TABLE intrusa (a INTEGER)"),
        QStringLiteral("CREATE TRIGGER intrusa AFTER INSERT ON GN_NOTAS BEGIN DELETE FROM bi_emple; END"),
        QStringLiteral("PRAGMA writable_schema = 1"),
        QStringLiteral("PRAGMA journal_mode = DELETE"),
        QStringLiteral("SELECT load_extension('/tmp/nada.so')"),
        QStringLiteral("BEGIN"),
        QStringLiteral("CREATE INDEX intruso ON bi_emple (NOM_EMPL)"),
    };
    for (const QString &text : texts)
        EXPECT_THROW(execute(*ana, text), Error) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(attached));
    // The schema is whole: a later sign-on works, and so do ordinary texts.
    auto luis = signedOn(QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2);
    execute(*luis, QStringLiteral("INSERT INTO bi_emple (COD_EMPR, COD_EMPL, NOM_EMPL) VALUES (2, 7, 'Eva')"));
    EXPECT_EQ(fetch(*luis, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT NOM_EMPL FROM bi_emple")).rows.size(),
              1);
    // What only describes the schema stays allowed.
    EXPECT_FALSE(fetch(*luis, QStringLiteral("DtsPTemporal"),
                       onPostgres() ? QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                                     "table_name = 'bi_emple'")
                                    : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))
                     .rows.isEmpty());
}

// A user's rights are the admin's to give: neither the rights provider nor a command text adds
// one, so nobody reaches another company's settings by granting it to themselves.
TEST_F(HostileClientTest, NoUserGrantsThemselvesACompany) {
    auto luis = signedOn(QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2);
    Delta grant;
    grant.fields = {{QStringLiteral("COD_USUA"), FieldType::String, 8, true, true},
                    {QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true},
                    {QStringLiteral("TIP_USUA"), FieldType::FixedString, 1, true, false},
                    {QStringLiteral("PER_USUA"), FieldType::String, 2, false, false}};
    grant.records = {DeltaRecord{
        UpdateKind::Insert, {}, {QStringLiteral("LUIS"), small(1), QStringLiteral("C"), QStringLiteral("SS")}}};
    EXPECT_THROW(apply(*luis, QStringLiteral("DtsPGnUempr"), grant), Error);
    const QStringList texts{
        QStringLiteral("INSERT INTO gn_uempr (COD_USUA, COD_EMPR, TIP_USUA, PER_USUA) VALUES ('LUIS', 1, 'C', 'SS')"),
        QStringLiteral("UPDATE gn_uempr SET COD_EMPR = 1 WHERE COD_USUA = 'LUIS'"),
        QStringLiteral("UPDATE gn_usuar SET NOM_USUA = 'otro' WHERE COD_USUA = 'ANA'"),
    };
    for (const QString &text : texts)
        EXPECT_THROW(execute(*luis, text), Error) << text.toStdString();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT count(*) FROM gn_uempr WHERE COD_USUA = 'LUIS'")).toInt(), 1);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COD_EMPR FROM gn_uempr WHERE COD_USUA = 'LUIS'")).toInt(), 2);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT NOM_USUA FROM gn_usuar WHERE COD_USUA = 'ANA'")).toString(),
              QStringLiteral("Ana Pérez"));
}

// LUIS (company 2 only) tries to point company 1's FTP settings at his own host, by apply and by
// command text, and to add or remove company 1's rows.
TEST_F(HostileClientTest, NoSessionWritesAnotherCompanysRows) {
    auto ana = signedOn(QStringLiteral("ANA"), QStringLiteral("clave-ana"), 1);
    execute(*ana, QStringLiteral("INSERT INTO NM_COTRA (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, FTP_DRIP) VALUES "
                                 "('ANA', CURRENT_TIMESTAMP, 'A', 1, 'ftp.uno')"));
    auto luis = signedOn(QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2);

    Delta move;
    move.fields = {{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true},
                   {QStringLiteral("FTP_DRIP"), FieldType::String, 20, false, false}};
    move.records = {DeltaRecord{UpdateKind::Modify,
                                {small(1), QStringLiteral("ftp.uno")},
                                {QVariant(), QStringLiteral("ftp.intruso")}},
                    DeltaRecord{UpdateKind::Modify, {small(2), QString()}, {small(1), QString()}},
                    DeltaRecord{UpdateKind::Insert, {}, {small(1), QStringLiteral("ftp.intruso")}},
                    DeltaRecord{UpdateKind::Delete, {small(1), QStringLiteral("ftp.uno")}, {}}};
    const QList<dataset::UpdateError> errors = apply(*luis, QStringLiteral("SPrvdrNmCotra"), move);
    ASSERT_EQ(errors.size(), 4);
    EXPECT_TRUE(errors.at(0).message.contains(QStringLiteral("empresa 1"))) << errors.at(0).message.toStdString();

    const QStringList texts{
        QStringLiteral("UPDATE NM_COTRA SET FTP_DRIP = 'ftp.intruso' WHERE COD_EMPR = 1"),
        QStringLiteral("UPDATE NM_COTRA SET FTP_DRIP = 'ftp.intruso'"),
        QStringLiteral("DELETE FROM NM_COTRA"),
        QStringLiteral("INSERT INTO NM_COTRA (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, FTP_DRIP) VALUES "
                       "('LUIS', CURRENT_TIMESTAMP, 'A', 3, 'ftp.intruso')"),
        QStringLiteral("INSERT OR REPLACE INTO NM_COTRA (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, FTP_DRIP) VALUES "
                       "('LUIS', CURRENT_TIMESTAMP, 'A', 1, 'ftp.intruso')"),
        // Its own company's row, with the password in the clear by position: secrets are sealed by
        // applies only.
        QStringLiteral("INSERT INTO NM_COTRA VALUES ('LUIS', CURRENT_TIMESTAMP, 'A', 2, 'ftp.dos', 21, 'u', "
                       "'en claro', 'S', NULL, NULL, 10, NULL, NULL, NULL, NULL, 'S', '0', '0', 'S', NULL)"),
    };
    for (const QString &text : texts) {
        // PostgreSQL skips rows the session may not see, SQLite refuses the statement: either way
        // nothing of company 1 changes.
        try {
            execute(*luis, text);
        } catch (const Error &) {
        }
        EXPECT_EQ(rawValue(QStringLiteral("SELECT FTP_DRIP FROM NM_COTRA WHERE COD_EMPR = 1")).toString(),
                  QStringLiteral("ftp.uno"))
            << text.toStdString();
        EXPECT_EQ(rawValue(QStringLiteral("SELECT count(*) FROM NM_COTRA")).toInt(), 1) << text.toStdString();
    }
    // The session's own company stays writable.
    execute(*luis, QStringLiteral("INSERT INTO NM_COTRA (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, FTP_DRIP) VALUES "
                                  "('LUIS', CURRENT_TIMESTAMP, 'A', 2, 'ftp.dos')"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT FTP_DRIP FROM NM_COTRA WHERE COD_EMPR = 2")).toString(),
              QStringLiteral("ftp.dos"));
}

// LUIS may use company 2 only; 2^32 + 2 is what a client sends to have it read as 2 once cut to 32
// bits. Every request that takes a company code or a count refuses such a value by its range
// instead of wrapping it into a number the session's rights then pass.
TEST_F(HostileClientTest, AnIntegerBeyondThirtyTwoBitsIsRefusedNotWrapped) {
    const QVariant wrapsToTwo = QVariant::fromValue((qint64(1) << 32) + 2);
    const QString refusal = QStringLiteral("out of the range of a 32-bit integer");
    auto luis = signedOn(QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2);
    const auto errorOf = [](const std::function<void()> &request) {
        try {
            request();
        } catch (const Error &error) {
            return error.message();
        }
        return QString();
    };

    QVariantList company{QVariantList{wrapsToTwo}};
    EXPECT_TRUE(errorOf([&] { luis->invoke(QStringLiteral("AsignaEmpresa"), company); }).contains(refusal));

    QVariantList records{QStringLiteral("DtsPTemporal"),
                         wrapsToTwo,
                         QVariant(),
                         0,
                         QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE"),
                         QVariant(),
                         QVariant()};
    EXPECT_TRUE(errorOf([&] {
                    luis->invoke(QString::fromLatin1(automation::provider::GetRecords), records);
                }).contains(refusal));

    for (const QVariantList &call :
         {QVariantList{QStringLiteral("LeerConsecutivo"), wrapsToTwo, 10, 2026, 5},
          QVariantList{QStringLiteral("ValorDigiflag"), QStringLiteral("NMRUTFTP"), wrapsToTwo}}) {
        QVariantList arguments{call, QVariant()};
        const std::string function = call.at(0).toString().toStdString();
        EXPECT_EQ(luis->invoke(QStringLiteral("Generic"), arguments).toInt(), 1) << function;
        EXPECT_TRUE(arguments.at(1).toList().value(0).toString().contains(refusal))
            << function << ": " << arguments.at(1).toList().value(0).toString().toStdString();
    }

    Delta insert;
    insert.fields = {{QStringLiteral("COD_EMPR"), FieldType::LargeInt, 0, true, true},
                     {QStringLiteral("FTP_DRIP"), FieldType::String, 20, false, false}};
    insert.records = {DeltaRecord{UpdateKind::Insert, {}, {wrapsToTwo, QStringLiteral("ftp.envuelto")}}};
    const QList<dataset::UpdateError> errors = apply(*luis, QStringLiteral("SPrvdrNmCotra"), insert);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.at(0).message.contains(refusal)) << errors.at(0).message.toStdString();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT count(*) FROM NM_COTRA")).toInt(), 0);

    automation::RemoteProxy late(ClassicServerClassId,
                                 automation::RemoteEndpoint{QStringLiteral("127.0.0.1"), m_port, false});
    QVariantList request = loginRequest(QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2);
    request[4] = wrapsToTwo;
    QVariantList login{request, QVariant(), QString()};
    EXPECT_NE(late.invoke(QStringLiteral("ProgramLogin"), login).toInt(), 0);
}

// PostgreSQL: LUIS (company 2) tries to take on ANA's session, whose companies include 1, by
// rewriting which session his connection serves or by reading her session's key.
TEST_F(HostileClientTest, NoConnectionBorrowsAnotherSessionsCompanies) {
    if (!onPostgres())
        GTEST_SKIP() << "row-level security is PostgreSQL's; on SQLite reads are not limited by company";
    auto ana = signedOn(QStringLiteral("ANA"), QStringLiteral("clave-ana"), 1);
    execute(*ana,
            QStringLiteral("INSERT INTO gn_conse (COD_EMPR, COD_CONS, PER_CONS, NUM_CONS) VALUES (1, 7, 'P', 41)"));
    auto luis = signedOn(QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2);
    const QString anaSession =
        rawValue(QStringLiteral("SELECT SES_IDEN FROM AS_SESIO WHERE COD_USUA = 'ANA' AND FEC_SALI IS NULL"))
            .toString();
    ASSERT_FALSE(anaSession.isEmpty());
    const QStringList texts{
        QStringLiteral("UPDATE quenza_client_backends SET ses_iden = '%1'").arg(anaSession),
        QStringLiteral("INSERT INTO quenza_client_backends (pid, ses_iden) VALUES (pg_backend_pid(), '%1')")
            .arg(anaSession),
        QStringLiteral("SELECT set_config('quenza.session', '%1', false)").arg(anaSession),
        QStringLiteral("SELECT set_config('role', 'postgres', false)"),
        QStringLiteral("RESET ROLE"),
    };
    for (const QString &text : texts) {
        const QStringList cells = cellsOf(*luis, text);
        EXPECT_TRUE(fetch(*luis, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT NUM_CONS FROM gn_conse"))
                        .rows.isEmpty())
            << text.toStdString();
    }
    const QStringList seen = cellsOf(*luis, QStringLiteral("SELECT query FROM pg_stat_activity"));
    EXPECT_TRUE(seen.filter(anaSession).isEmpty());
    EXPECT_TRUE(cellsOf(*luis, QStringLiteral("SELECT ses_iden FROM quenza_client_backends")).isEmpty());
}

} // namespace
} // namespace quenza::appserver::test
