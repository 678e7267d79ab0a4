/*
 * Drives the dataset providers of a ServerObject through its by-name invoke calls and checks what
 * a client gets back: field descriptions, rows, parameters, rejected records and refusals. SetUp
 * gives the tests a freshly filled database and a session signed on as ANA; they read and write
 * through the fixture's fetch, execute and apply, and call invoke directly where they need other
 * arguments. rawValue reads the tables past the server, which is how stored ciphertext and undone
 * changes are told apart from the server's own answers. The small builders at the top make deltas
 * for NM_COTRA, whose values match their fields by position alone.
 */
#include "ServerFixture.h"

#include "appserver/Admin.h"
#include "appserver/ServerObject.h"
#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/automation/ProviderProtocol.h"

#include <QDateTime>

namespace quenza::appserver::test {
namespace {

using dataset::Delta;
using dataset::DeltaRecord;
using dataset::FieldDef;
using dataset::FieldType;
using dataset::UpdateKind;

// Null when no field has that name; letter case counts. The pointer leads into packet.fields, so
// it must not outlive the packet.
const FieldDef *field(const dataset::DataPacket &packet, const char *name) {
    for (const FieldDef &f : packet.fields) {
        if (f.name == QLatin1String(name))
            return &f;
    }
    return nullptr;
}

// The row must exist, so tests check the number of rows first. A missing column is reported with
// ADD_FAILURE because the ASSERT macros cannot be used in a function that returns a value; the
// test then goes on with an invalid QVariant but is already marked as failed.
QVariant value(const dataset::DataPacket &packet, int row, const char *name) {
    for (qsizetype i = 0; i < packet.fields.size(); ++i) {
        if (packet.fields.at(i).name == QLatin1String(name))
            return packet.rows.at(row).at(i);
    }
    ADD_FAILURE() << "no field " << name;
    return {};
}

// A delta over some columns of NM_COTRA.
Delta cotraDelta(QList<DeltaRecord> records) {
    Delta delta;
    // The order here fixes the order of the values in the records: company, host, password, path.
    // COD_EMPR carries the key flag, and by it the server finds the row to modify or delete.
    delta.fields = {{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true},
                    {QStringLiteral("FTP_DRIP"), FieldType::String, 20},
                    {QStringLiteral("FTP_PASS"), FieldType::String, 50},
                    {QStringLiteral("RUT_ESPE"), FieldType::String, 255}};
    delta.records = std::move(records);
    return delta;
}

// A plain int would make a QVariant of type Int; SmallInt columns come back as Short, and
// comparisons of type need the same on this side. Values outside the qint16 range do not survive
// the cast.
QVariant small(int v) {
    return QVariant::fromValue(qint16(v));
}

// A DeltaRecord holds the kind, the old values and the new values; an insert has no old ones. The
// default password is a null string, so records made without one put no secret in FTP_PASS.
DeltaRecord insertCotra(int company, const QString &host, const QVariant &password = QString()) {
    return {UpdateKind::Insert, {}, {small(company), host, password, QStringLiteral("/espejo")}};
}

// Adds a signed-on server to the fixture's database, so that a test can start with a provider
// call.
class ProvidersTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // A failed ASSERT only leaves the function it stands in, so the base SetUp returns here
        // even when it failed. Without this check a server would be built on a half-made database.
        if (HasFatalFailure())
            return;
        server = std::make_unique<ServerObject>(config());
        signOn(*server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    }

    // ANA's session. Tests that need a second user build another ServerObject on the same
    // configuration.
    std::unique_ptr<ServerObject> server;
};

TEST_F(ProvidersTest, ListsEveryProviderByName) {
    // invoke writes output values back into its argument list, so even an empty list has to be a
    // named variable.
    QVariantList none;
    const QVariantList names =
        server->invoke(QString::fromLatin1(automation::provider::GetProviderNames), none).toList();
    QStringList texts;
    for (const QVariant &n : names)
        texts.append(n.toString());
    // Checks that these names are among the answers; further providers do not make the test fail.
    for (const char *expected : {"SPrvdrNmCotra", "SPrvdrGnWebse", "DtsPTemporal", "DtsPGnUempr", "DtsGnEmpre",
                                 "DtsPGnNotas", "DtsPGnNfile", "DtsPGnConot"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(expected))) << expected;
}

TEST_F(ProvidersTest, DescribesFieldsWithTheSchemaTypesSizesAndKey) {
    // The line breaks and runs of spaces are part of the test: the server must still recognise
    // NM_COTRA in the text to describe its columns from the schema.
    const dataset::DataPacket packet =
        fetch(*server, QStringLiteral("SPrvdrNmCotra"), QStringLiteral("Select *\r\nfrom   NM_COTRA\r\n"));
    ASSERT_EQ(packet.fields.size(), 21);
    // Of the four definitions compared whole, COD_EMPR alone has the last flag set, the one that
    // marks the key.
    EXPECT_EQ(packet.fields.at(0), (FieldDef{QStringLiteral("ACT_USUA"), FieldType::String, 8, true, false}));
    EXPECT_EQ(*field(packet, "COD_EMPR"), (FieldDef{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true}));
    EXPECT_EQ(*field(packet, "FTP_PASS"), (FieldDef{QStringLiteral("FTP_PASS"), FieldType::String, 50, false, false}));
    EXPECT_EQ(*field(packet, "ENC_RIPT"),
              (FieldDef{QStringLiteral("ENC_RIPT"), FieldType::FixedString, 1, false, false}));
    EXPECT_EQ(field(packet, "CAS_CONT")->type, FieldType::Integer);
}

TEST_F(ProvidersTest, RunsTheProvidersOwnStatementWithItsParameters) {
    // The row to be found. ACT_HORA is bound as a DateTime parameter, and further down it must
    // come back as a QDateTime rather than as text.
    execute(*server,
            QStringLiteral("insert into Gn_WEBSE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, TIP_SERV, WES_URLU, "
                           "WES_SERV, WES_PEUR) values ('ANA', :H, 'A', 1, 'F', 'http://x/y', 'S', 'P')"),
            {param("H", QDateTime::currentDateTime(), FieldType::DateTime)});
    // The second place is empty on the way in. The declared parameters are the call's result.
    QVariantList arguments{QStringLiteral("SPrvdrGnWebse"), QVariant()};
    const QList<dataset::Param> declared =
        dataset::paramsFromVariant(server->invoke(QString::fromLatin1(automation::provider::GetParams), arguments));
    ASSERT_EQ(declared.size(), 2);
    EXPECT_EQ(declared.at(0).name, QStringLiteral("P_COD_EMPR"));

    // The empty command text makes the provider run its own statement, which these two parameters
    // filter.
    const auto rows = [&](int company, const char *type) {
        return fetch(
            *server, QStringLiteral("SPrvdrGnWebse"), QString(),
            {param("P_COD_EMPR", small(company), FieldType::SmallInt), param("P_TIP_SERV", QString::fromLatin1(type))});
    };
    const dataset::DataPacket found = rows(1, "F");
    ASSERT_EQ(found.rows.size(), 1);
    EXPECT_EQ(value(found, 0, "WES_URLU").toString(), QStringLiteral("http://x/y"));
    EXPECT_EQ(value(found, 0, "COD_EMPR").typeId(), QMetaType::Short);
    EXPECT_EQ(value(found, 0, "ACT_HORA").typeId(), QMetaType::QDateTime);
    // Each of these two calls changes one parameter of the call that found the row: company 2
    // instead of 1, then type X instead of F. An empty answer to both shows that both parameters
    // take part in the filter.
    EXPECT_TRUE(rows(2, "F").rows.isEmpty());
    EXPECT_TRUE(rows(1, "X").rows.isEmpty());
}

TEST_F(ProvidersTest, BindsParametersByNameRegardlessOfLetterCaseAndRefusesAMissingOne) {
    // Two spellings of one name, and neither needs a parameter of its own: CODEMPR = 2 fills both.
    // No company is named 2, so the single row comes from the COD_EMPR half of the condition.
    const QString text = QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :codempr or NOM_EMPR = :CODEMPR");
    const dataset::DataPacket packet =
        fetch(*server, QStringLiteral("DtsPTemporal"), text, {param("CODEMPR", small(2), FieldType::SmallInt)});
    ASSERT_EQ(packet.rows.size(), 1);
    EXPECT_EQ(value(packet, 0, "NOM_EMPR").toString(), QStringLiteral("EMPRESA, DOS"));
    EXPECT_EQ(value(packet, 0, "PAI_EMPR").toInt(), 57);
    // The same text without parameters must throw, not run with NULL in the empty places.
    EXPECT_THROW(fetch(*server, QStringLiteral("DtsPTemporal"), text), DatabaseError);
}

TEST_F(ProvidersTest, TreatsParameterTextAsAValueNeverAsSql) {
    const dataset::DataPacket packet =
        fetch(*server, QStringLiteral("DtsPTemporal"), QStringLiteral("select * from gn_usuar where COD_USUA = :U"),
              {param("U", QStringLiteral("x' or '1'='1"))});
    EXPECT_TRUE(packet.rows.isEmpty());
}

// Columns the schema does not know take the kind of their values, as Qt Sql reads them; known
// columns their schema kind, NULLs included.
TEST_F(ProvidersTest, GivesExpressionColumnsTheKindOfTheirValues) {
    // PostgreSQL gives such literals other types, so the table of kinds below holds for SQLite
    // alone.
    if (onPostgres())
        GTEST_SKIP() << "the kinds of SQLite's values";
    const dataset::DataPacket packet = fetch(
        *server, QStringLiteral("DtsPTemporal"),
        QStringLiteral("SELECT 7 AS N, 2.5 AS F, 'abc' AS T, NULL AS Z, X'0102' AS B, COD_EMPR, NOM_EMPR, NULL AS "
                       "\"PAI_EMPR\" FROM GN_EMPRE WHERE COD_EMPR = 2"));
    ASSERT_EQ(packet.rows.size(), 1);
    // N, F, T and B take their kind from the value in the row. Z has only a NULL to go by and
    // falls back to String. The last column is a NULL as well, but its alias is a column name the
    // schema knows, so it becomes SmallInt.
    const std::pair<const char *, FieldType> kinds[] = {
        {"N", FieldType::LargeInt}, {"F", FieldType::Float},         {"T", FieldType::String},
        {"Z", FieldType::String},   {"B", FieldType::Blob},          {"COD_EMPR", FieldType::SmallInt},
        {"NOM_EMPR", FieldType::FixedString}, {"PAI_EMPR", FieldType::SmallInt}};
    for (const auto &[name, kind] : kinds) {
        // ASSERT and not EXPECT, since the next line dereferences the pointer.
        ASSERT_NE(field(packet, name), nullptr) << name;
        EXPECT_EQ(field(packet, name)->type, kind) << name;
    }
    EXPECT_EQ(value(packet, 0, "N"), QVariant(qint64(7)));
    EXPECT_EQ(value(packet, 0, "F"), QVariant(2.5));
    EXPECT_EQ(value(packet, 0, "T"), QVariant(QStringLiteral("abc")));
    EXPECT_TRUE(variant::isNull(value(packet, 0, "Z")));
    // The length is given so that the bytes are counted and not read as a C string.
    EXPECT_EQ(value(packet, 0, "B"), QVariant(QByteArray("\x01\x02", 2)));
    EXPECT_EQ(value(packet, 0, "COD_EMPR"), QVariant::fromValue(qint16(2)));
    EXPECT_EQ(value(packet, 0, "NOM_EMPR"), QVariant(QStringLiteral("EMPRESA, DOS")));
    EXPECT_TRUE(variant::isNull(value(packet, 0, "PAI_EMPR")));
}

// A text a session runs again (on PostgreSQL on its kept prepared statement) answers for the
// values bound this time, also after a call that read only part of its rows, and after more
// other texts than the connection keeps.
TEST_F(ProvidersTest, RunsTheSameTextAgainWithTheValuesOfEachCall) {
    const QString text = QStringLiteral("SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR >= :FIRST ORDER BY COD_EMPR");
    // Calls GetRecords itself because fetch has no way to limit the rows: count -1 reads all of
    // them, 1 stops after the first.
    const auto names = [&](int first, int count) {
        QVariantList arguments{QStringLiteral("DtsPTemporal"), count, QVariant(), 0, text,
                               dataset::paramsToVariant({param("FIRST", small(first), FieldType::SmallInt)}),
                               QVariant()};
        const auto packet = dataset::DataPacket::fromBytes(
            server->invoke(QString::fromLatin1(automation::provider::GetRecords), arguments).toByteArray());
        QStringList found;
        for (qsizetype row = 0; row < packet.rows.size(); ++row)
            found.append(value(packet, int(row), "NOM_EMPR").toString());
        return found;
    };
    const QStringList both{QStringLiteral("EMPRESA UNO"), QStringLiteral("EMPRESA, DOS")};
    EXPECT_EQ(names(1, -1), both);
    EXPECT_EQ(names(2, -1), QStringList{both.at(1)});
    // Two rows match but one is read, which leaves the statement part way through its result. The
    // next call must start again from the first row and not continue with the second.
    EXPECT_EQ(names(1, 1), QStringList{both.at(0)});
    EXPECT_EQ(names(1, -1), both);
    // Forty different texts, SELECT 0 to SELECT 39, push the text under test out of what the
    // connection keeps. The last check then runs it as if it were new.
    for (int other = 0; other < 40; ++other)
        fetch(*server, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT %1 AS N FROM GN_EMPRE").arg(other));
    EXPECT_EQ(names(2, -1), QStringList{both.at(1)});
}

TEST_F(ProvidersTest, FetchesOnlyTheFieldsForCountZero) {
    // The second value is the row count, here 0. The third is filled by the server with the number
    // of rows it returned.
    QVariantList arguments{QStringLiteral("DtsPTemporal"),           0,          QVariant(), 0,
                           QStringLiteral("select * from GN_EMPRE"), QVariant(), QVariant()};
    const auto packet = dataset::DataPacket::fromBytes(
        server->invoke(QString::fromLatin1(automation::provider::GetRecords), arguments).toByteArray());
    // The nine columns of GN_EMPRE are described although no row was read.
    EXPECT_EQ(packet.fields.size(), 9);
    EXPECT_TRUE(packet.rows.isEmpty());
    EXPECT_EQ(arguments.at(2).toInt(), 0);
}

TEST_F(ProvidersTest, RefusesASecondStatementAndLeavesTheTableAlone) {
    // There must be a row to lose: with an empty table, a delete that slipped through would leave
    // no trace.
    apply(*server, QStringLiteral("SPrvdrNmCotra"), cotraDelta({insertCotra(1, QStringLiteral("ftp.uno"))}));
    EXPECT_THROW(
        fetch(*server, QStringLiteral("DtsPTemporal"), QStringLiteral("select * from NM_COTRA; delete from NM_COTRA")),
        DatabaseError);
    EXPECT_THROW(execute(*server, QStringLiteral("update NM_COTRA set FTP_DRIP = 'x'; delete from NM_COTRA")),
                 DatabaseError);
    // One check covers both refusals. If either delete had run there would be no value, and if the
    // update had run it would be x.
    EXPECT_EQ(rawValue(QStringLiteral("select FTP_DRIP from NM_COTRA")).toString(), QStringLiteral("ftp.uno"));
}

TEST_F(ProvidersTest, RefusesCommandTextsOnTheServersOwnTables) {
    // The tables are named in several ways: plainly, in quotes and lower case as the second table
    // of a list, in a delete, and in pieces joined inside a string that is itself run as SQL. The
    // last text names no table at all and runs a stored plan.
    for (const char *text :
         {"select * from AS_CREDE", "select PAS_HASH from gn_usuar, \"as_crede\"", "delete from AS_TICKE",
          "select query_to_xml('select * from as_' || 'crede', true, false, '')", "execute stored_plan"}) {
        try {
            fetch(*server, QStringLiteral("DtsPTemporal"), QString::fromLatin1(text));
            ADD_FAILURE() << "not refused: " << text;
        } catch (const DatabaseError &error) {
            // The exception alone would prove little, since some of these texts would also fail in
            // the database, for instance for want of a plan called stored_plan. The start of the
            // message shows that the server refused the text itself.
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("Sentencia SQL rechazada"))) << text;
        }
    }
}

TEST_F(ProvidersTest, AppliesInsertModifyAndDeleteByKey) {
    EXPECT_TRUE(
        apply(*server, QStringLiteral("SPrvdrNmCotra"),
              cotraDelta({insertCotra(1, QStringLiteral("ftp.uno")), insertCotra(2, QStringLiteral("ftp.dos"))}))
            .isEmpty());
    EXPECT_EQ(rawValue(QStringLiteral("select count(*) from NM_COTRA")).toInt(), 2);
    // The delta has no ACT_USUA column; the server fills it with the signed-on user.
    EXPECT_EQ(rawValue(QStringLiteral("select ACT_USUA from NM_COTRA where COD_EMPR = 1")).toString(),
              QStringLiteral("ANA"));

    // The old values come first and name the row by its key. In the new values an empty QVariant
    // means the column is unchanged, so only FTP_DRIP is written and COD_EMPR stays 2.
    const DeltaRecord modify{UpdateKind::Modify,
                             {small(2), QStringLiteral("ftp.dos"), QString(), QStringLiteral("/espejo")},
                             {QVariant(), QStringLiteral("ftp.nuevo"), QVariant(), QVariant()}};
    EXPECT_TRUE(apply(*server, QStringLiteral("SPrvdrNmCotra"), cotraDelta({modify})).isEmpty());
    EXPECT_EQ(rawValue(QStringLiteral("select FTP_DRIP from NM_COTRA where COD_EMPR = 2")).toString(),
              QStringLiteral("ftp.nuevo"));
    // The row of company 1 must be untouched, which shows that the update was limited by the key.
    EXPECT_EQ(rawValue(QStringLiteral("select FTP_DRIP from NM_COTRA where COD_EMPR = 1")).toString(),
              QStringLiteral("ftp.uno"));
    // The server also marks the row as modified in ACT_ESTA, a column the delta does not carry.
    EXPECT_EQ(rawValue(QStringLiteral("select ACT_ESTA from NM_COTRA where COD_EMPR = 2")).toString(),
              QStringLiteral("M"));

    // A delete carries old values and no new ones.
    const DeltaRecord remove{
        UpdateKind::Delete, {small(1), QStringLiteral("ftp.uno"), QString(), QStringLiteral("/espejo")}, {}};
    EXPECT_TRUE(apply(*server, QStringLiteral("SPrvdrNmCotra"), cotraDelta({remove})).isEmpty());
    EXPECT_EQ(rawValue(QStringLiteral("select count(*) from NM_COTRA")).toInt(), 1);
    EXPECT_EQ(rawValue(QStringLiteral("select COD_EMPR from NM_COTRA")).toInt(), 2);
}

TEST_F(ProvidersTest, ReturnsRejectedRecordsWithTheDatabasesMessage) {
    apply(*server, QStringLiteral("SPrvdrNmCotra"), cotraDelta({insertCotra(1, QStringLiteral("ftp.uno"))}));
    // Company 2 does not exist when this record's turn comes: its insert is the third record of
    // the same delta, and records are applied in order.
    const DeltaRecord missing{UpdateKind::Modify,
                              {small(2), QString(), QString(), QString()},
                              {QVariant(), QStringLiteral("x"), QVariant(), QVariant()}};
    // Record 0 repeats the key of company 1, record 1 changes a missing row and record 2 is good.
    // The two errors carry positions 0 and 1, by which a client matches them to its records, and
    // the failures do not stop record 2 from being applied.
    const QList<dataset::UpdateError> errors = apply(
        *server, QStringLiteral("SPrvdrNmCotra"),
        cotraDelta({insertCotra(1, QStringLiteral("duplicado")), missing, insertCotra(2, QStringLiteral("ftp.dos"))}));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors.at(0).recordIndex, 0);
    EXPECT_TRUE(errors.at(0).message.contains(QStringLiteral("unique"), Qt::CaseInsensitive))
        << errors.at(0).message.toStdString();
    EXPECT_EQ(errors.at(1).recordIndex, 1);
    EXPECT_TRUE(errors.at(1).message.contains(QStringLiteral("no existe")));
    // With no error limit the good record is kept.
    EXPECT_EQ(rawValue(QStringLiteral("select count(*) from NM_COTRA")).toInt(), 2);
}

TEST_F(ProvidersTest, UndoesTheWholeApplyWhenErrorsPassTheLimit) {
    apply(*server, QStringLiteral("SPrvdrNmCotra"), cotraDelta({insertCotra(1, QStringLiteral("ftp.uno"))}));
    // With a limit of 0 the first error is already too many. Record 0 goes in, record 1 repeats
    // the key of company 1, and everything is undone, so the count goes back to the one row from
    // before the call.
    const QList<dataset::UpdateError> errors =
        apply(*server, QStringLiteral("SPrvdrNmCotra"),
              cotraDelta({insertCotra(2, QStringLiteral("ftp.dos")), insertCotra(1, QStringLiteral("duplicado")),
                          DeltaRecord{UpdateKind::Modify,
                                      {small(2), QString(), QString(), QString()},
                                      {QVariant(), QStringLiteral("ftp.otro"), QVariant(), QVariant()}}}),
              0);
    EXPECT_EQ(rawValue(QStringLiteral("select count(*) from NM_COTRA")).toInt(), 1);
    // Every record comes back, so that the client takes none of them for applied.
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors.at(0).message.contains(QStringLiteral("no aplicado")));
    EXPECT_TRUE(errors.at(1).message.contains(QStringLiteral("unique"), Qt::CaseInsensitive));
    // The modify would have found the row inserted by record 0. It is reported as not applied, and
    // not as a missing row, because the apply had already been given up.
    EXPECT_TRUE(errors.at(2).message.contains(QStringLiteral("no aplicado")));
}

// DtsPTemporal runs whatever text it is given and has no table of its own that a delta could be
// written to. The whole call throws; the records do not come back as errors.
TEST_F(ProvidersTest, RefusesAnApplyOnAProviderWithoutMainTable) {
    EXPECT_THROW(apply(*server, QStringLiteral("DtsPTemporal"), cotraDelta({insertCotra(1, QStringLiteral("x"))})),
                 DatabaseError);
}

TEST_F(ProvidersTest, RefreshesRowsByKey) {
    apply(*server, QStringLiteral("SPrvdrNmCotra"), cotraDelta({insertCotra(1, QStringLiteral("ftp.uno"))}));
    // Changes the row behind the client's back, so that a refreshed row can be told from the one
    // first inserted.
    execute(*server, QStringLiteral("update NM_COTRA set FTP_DRIP = 'cambiado'"));
    // The request is itself a packet, here with the key column alone. The answer holds the full
    // current row, including FTP_DRIP, which was not sent.
    dataset::DataPacket row;
    row.fields = {{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true}};
    row.rows = {{small(1)}};
    QVariantList arguments{QStringLiteral("SPrvdrNmCotra"), row.toBytes(), 0, QVariant()};
    const auto current = dataset::DataPacket::fromBytes(
        server->invoke(QString::fromLatin1(automation::provider::RowRequest), arguments).toByteArray());
    ASSERT_EQ(current.rows.size(), 1);
    EXPECT_EQ(value(current, 0, "FTP_DRIP").toString(), QStringLiteral("cambiado"));
}

TEST_F(ProvidersTest, KeepsSecretsEncryptedAtRestAndShowsThemOnlyToTheCompany) {
    apply(*server, QStringLiteral("SPrvdrNmCotra"),
          cotraDelta({insertCotra(1, QStringLiteral("ftp.uno"), QStringLiteral("secreto-uno"))}));
    // Read past the server, because a fetch would return the password already opened.
    const QString stored = rawValue(QStringLiteral("select FTP_PASS from NM_COTRA")).toString();
    // The stored text names its owner in the clear: E1 stands for company 1.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("enc1:E1:"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("secreto-uno")));

    // A free text through DtsPTemporal opens the secret too; this does not depend on the
    // provider's own statement.
    const dataset::DataPacket own = fetch(*server, QStringLiteral("DtsPTemporal"),
                                          QStringLiteral("SELECT * FROM NM_COTRA WHERE COD_EMPR = :P_COD_EMPR"),
                                          {param("P_COD_EMPR", small(1), FieldType::SmallInt)});
    EXPECT_EQ(value(own, 0, "FTP_PASS").toString(), QStringLiteral("secreto-uno"));

    // LUIS has a grant for company 2 alone, so the row of company 1 belongs to a company he cannot
    // sign on to.
    ServerObject outsider(config());
    signOn(outsider, QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2);
    const dataset::DataPacket other = fetch(outsider, QStringLiteral("SPrvdrNmCotra"), QString());
    if (onPostgres()) {
        // Row-level security: the other company's row is not there for this session at all.
        EXPECT_TRUE(other.rows.isEmpty());
    } else {
        // SQLite has no row-level security, so the row is visible with its ordinary columns and
        // the server blanks just the secret.
        ASSERT_EQ(other.rows.size(), 1);
        EXPECT_TRUE(variant::isNull(value(other, 0, "FTP_PASS")));
        EXPECT_EQ(value(other, 0, "FTP_DRIP").toString(), QStringLiteral("ftp.uno"));
    }
    // Nor can that user write a secret of a company that is not theirs.
    EXPECT_EQ(apply(outsider, QStringLiteral("SPrvdrNmCotra"),
                    cotraDelta({insertCotra(5, QStringLiteral("ftp.cinco"), QStringLiteral("x"))}))
                  .size(),
              1);
}

TEST_F(ProvidersTest, RefusesCommandTextsThatWriteSecretColumns) {
    // Gives the updates a row they could change.
    apply(*server, QStringLiteral("SPrvdrNmCotra"), cotraDelta({insertCotra(1, QStringLiteral("ftp.uno"))}));
    // A secret reaches its column through apply, which encrypts it; a command text would store it
    // as written. The three texts try a literal, a copy from another column and an update hidden
    // inside a WITH clause, where the statement as a whole looks like a select.
    EXPECT_THROW(execute(*server, QStringLiteral("update NM_COTRA set FTP_PASS = 'en claro'")), DatabaseError);
    EXPECT_THROW(execute(*server, QStringLiteral("update gn_usuar set PAS_MBOX = NOM_USUA")), DatabaseError);
    EXPECT_THROW(
        execute(*server, QStringLiteral("with t as (update NM_COTRA set FTP_PASS = 'x' returning 1) select * from t")),
        DatabaseError);
}

TEST_F(ProvidersTest, ShowsAMailboxPasswordOnlyToItsUser) {
    // Set through Admin, not through the signed-on session. The user is given in lower case, yet
    // the secret is stored in the row of ANA with the owner UANA.
    Admin(config(), ProfileName).setMailboxPassword(QStringLiteral("ana"), QStringLiteral("buzon-ana"));
    EXPECT_TRUE(rawValue(QStringLiteral("select PAS_MBOX from gn_usuar where COD_USUA = 'ANA'"))
                    .toString()
                    .startsWith(QStringLiteral("enc1:UANA:")));
    const QString text =
        QStringLiteral(" SELECT NOM_USUA, USU_MBOX, PAS_MBOX  FROM GN_USUAR  WHERE (UPPER (COD_USUA) = "
                       "UPPER (:P_COD_USUA)) ");
    // Both sessions send this same text and value, so the signed-on user is the one thing that
    // differs between the two answers.
    const QList<dataset::Param> ana{param("P_COD_USUA", QStringLiteral("ana"))};
    EXPECT_EQ(value(fetch(*server, QStringLiteral("DtsPTemporal"), text, ana), 0, "PAS_MBOX").toString(),
              QStringLiteral("buzon-ana"));
    ServerObject other(config());
    signOn(other, QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2);
    // LUIS still gets ANA's row, since value needs a row 0; the password in it is null.
    EXPECT_TRUE(variant::isNull(value(fetch(other, QStringLiteral("DtsPTemporal"), text, ana), 0, "PAS_MBOX")));
}

} // namespace
} // namespace quenza::appserver::test
