/*
 * Signs on to in-process servers through the calls a workstation makes and checks the answer, the
 * refusals, the tickets and the tables the server keeps for itself. Requests start from the
 * fixture's loginRequest, with single elements overwritten where a test needs an odd value.
 * ProgramLogin returns a result code and writes its answer, error text and renewal ticket back
 * into the argument list, so tests read these from the list after the call. Whether a session is
 * really open is judged by canReadData, and what was stored by rawValue, which goes around the
 * server. A test that needs several sessions makes several ServerObjects with the same
 * configuration.
 */
#include "ServerFixture.h"

#include "appserver/Database.h"
#include "appserver/Schema.h"
#include "appserver/ServerObject.h"
#include "platform/Errors.h"
#include "platform/automation/ProviderProtocol.h"

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>

#include <atomic>
#include <thread>

namespace quenza::appserver::test {
namespace {

using automation::Dispatch;

// Helpers shared by the plain tests and by the parameterized SignOnRefusal, which derives from
// this class.
class SignOnTest : public ServerFixture {
protected:
    // What one ProgramLogin call gave back. The result starts at -1, which none of the tests
    // expects, so an outcome that was never filled in can't pass for an accepted sign-on, whose
    // result is 0.
    struct Login {
        int result = -1;
        QVariantList answer;
        QString error;
    };

    // Passes three arguments: the request, then two places the server fills in, the answer at 1
    // and the error text at 2. They are read only after invoke has changed the list. There is no
    // fourth place here, so this caller can't receive a renewal ticket; tests that want one build
    // their own list.
    Login login(Dispatch &server, const QVariantList &request) {
        QVariantList arguments{request, QVariant(), QString()};
        Login outcome;
        outcome.result = server.invoke(QStringLiteral("ProgramLogin"), arguments).toInt();
        outcome.answer = arguments.at(1).toList();
        outcome.error = arguments.at(2).toString();
        return outcome;
    }

    // Turns the server's refusal into false, so a test can ask about access without ending on an
    // exception. Only Error is caught; another kind of exception still fails the test.
    static bool canReadData(Dispatch &server) {
        try {
            fetch(server, QStringLiteral("DtsPTemporal"), QStringLiteral("select * from GN_EMPRE"));
            return true;
        } catch (const Error &) {
            return false;
        }
    }

    // Asks a server of its own for the ticket, which is gone when this returns, so the ticket is
    // always presented to a different ServerObject from the one that issued it. A refused password
    // isn't caught here: the Error reaches the caller.
    QString ticketFor(const QString &user, const QString &password) {
        ServerObject host(config());
        QVariantList arguments{ProfileName, user, password};
        return host.invoke(QStringLiteral("EmitirTicket"), arguments).toString();
    }
};

// Signs on as "ana" though the user is seeded as ANA, so the case of the name must not matter.
// Elements 7 and 8 list the companies in the same order, numbers and names. The names are quoted
// because one holds a comma: EMPRESA, DOS would otherwise read as two. Element 11 joins the
// starting company's number and its letters, giving 1CSS.
TEST_F(SignOnTest, AnswersTheSixteenElementsForAnAcceptedUser) {
    ServerObject server(config());
    const Login outcome = login(server, loginRequest(QStringLiteral("ana"), QStringLiteral("clave-ana")));
    ASSERT_EQ(outcome.result, 0) << outcome.error.toStdString();
    const QVariantList &a = outcome.answer;
    ASSERT_EQ(a.size(), 16);
    EXPECT_EQ(a.at(0).toString(), onPostgres() ? QStringLiteral("PG") : QStringLiteral("SQLITE"));
    EXPECT_EQ(a.at(1).toString(), expectedDatabaseName());
    EXPECT_EQ(a.at(3).toString(), QString());
    EXPECT_EQ(a.at(4).toBool(), false);
    EXPECT_EQ(a.at(6).toBool(), true);
    EXPECT_EQ(a.at(7).toString(), QStringLiteral("1,2"));
    EXPECT_EQ(a.at(8).toString(), QStringLiteral("\"EMPRESA UNO\",\"EMPRESA, DOS\""));
    EXPECT_EQ(a.at(9).toString(), QStringLiteral("1.0.0"));
    EXPECT_EQ(a.at(11).toString(), QStringLiteral("1CSS"));
    EXPECT_EQ(a.at(13).toString(), QStringLiteral("dd/mm/yyyy"));
    // The type is checked apart from the value, because toInt() would convert a wider integer or a
    // text just as well.
    EXPECT_EQ(a.at(14).typeId(), QMetaType::Short);
    EXPECT_EQ(a.at(14).toInt(), 1);
    EXPECT_TRUE(canReadData(server));
}

// ANA holds different letters in each company, CSS in 1 and DNN in 2, so starting on 2 must give
// 2DNN. Letters taken from her first company would show up here.
TEST_F(SignOnTest, GivesTheLettersOfTheStartingCompany) {
    ServerObject server(config());
    const Login outcome = login(server, loginRequest(QStringLiteral("ANA"), QStringLiteral("clave-ana"), 2));
    ASSERT_EQ(outcome.result, 0) << outcome.error.toStdString();
    EXPECT_EQ(outcome.answer.at(11).toString(), QStringLiteral("2DNN"));
}

// LUIS has rights in company 2 only and asks for 1. That isn't a refusal: element 4 stays false,
// the list holds just 2, and the letters are those of company 2.
TEST_F(SignOnTest, StartingCompanyWithoutRightsStartsOnTheUsersFirstCompany) {
    ServerObject server(config());
    const Login outcome = login(server, loginRequest(QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 1));
    ASSERT_EQ(outcome.result, 0);
    EXPECT_FALSE(outcome.answer.at(4).toBool());
    EXPECT_EQ(outcome.answer.at(7).toString(), QStringLiteral("2"));
    EXPECT_EQ(outcome.answer.at(11).toString(), QStringLiteral("2CSS"));
    EXPECT_TRUE(canReadData(server));
}

// One refused request and how the refusal is reported. The message is expected in element 3 of the
// answer in every case, and in the error text only when messageInErrorText is set. In the rows
// below that goes with result 1; results 2 and 0 leave the message out of the error text.
struct RefusalCase {
    const char *name;
    const char *user;
    const char *credential;
    // A QVariant rather than an int, so that a row can carry text or a number wider than 32 bits.
    QVariant company; // the starting company as the request carries it
    int result;
    bool messageInErrorText;
    const char *message;
};

// Takes WithParamInterface instead of TestWithParam because the fixture already derives from
// ::testing::Test, and TestWithParam would bring in a second one.
class SignOnRefusal : public SignOnTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SignOnRefusal, RefusesAndOpensNoData) {
    const RefusalCase &c = GetParam();
    ServerObject server(config());
    QVariantList request = loginRequest(QString::fromUtf8(c.user), QString::fromUtf8(c.credential));
    // loginRequest takes the company as an int, so the value of the row is put into the finished
    // request, unconverted.
    request[4] = c.company;
    const Login outcome = login(server, request);
    EXPECT_EQ(outcome.result, c.result);
    ASSERT_EQ(outcome.answer.size(), 16);
    // Element 4 is what marks the refusal. The result alone doesn't tell, since a user without
    // companies or letters is refused with result 0, the same code as an accepted sign-on.
    EXPECT_TRUE(outcome.answer.at(4).toBool());
    EXPECT_TRUE(outcome.answer.at(3).toString().contains(QString::fromUtf8(c.message)))
        << outcome.answer.at(3).toString().toStdString();
    // Compares with the flag instead of expecting true, so a message that turns up in the error
    // text where it doesn't belong fails too.
    EXPECT_EQ(outcome.error.contains(QString::fromUtf8(c.message)), c.messageInErrorText);
    EXPECT_FALSE(canReadData(server));
}

// A wrong password and an unknown user share one message, so the answer doesn't tell which user
// names exist. The company numbers are chosen for conversions that would go unnoticed: 2^32 + 2 is
// 4294967298, which cut to 32 bits becomes 2, a company ANA does have, so she would be signed on
// there. The text of twenty nines doesn't fit 64 bits either; its leading space is absent from the
// expected message, which has one space before the number.
INSTANTIATE_TEST_SUITE_P(
    Requests, SignOnRefusal,
    ::testing::Values(
        RefusalCase{"WrongPassword", "ANA", "clave-mala", 1, 1, true, "contraseña no válidos"},
        RefusalCase{"UnknownUser", "NADIE", "clave-ana", 1, 1, true, "contraseña no válidos"},
        RefusalCase{"NoCredential", "ANA", "", 1, 2, false, "No se pudo confirmar"},
        RefusalCase{"UnknownTicket", "ANA", "QT1.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 1, 2, false, "tiquete"},
        RefusalCase{"NoCompanies", "NOPERM", "clave-noperm", 1, 0, false, "no tiene permisos para la(s) empresa(s)"},
        RefusalCase{"TypeWithoutPermissionLetters", "CSOLO", "clave-csolo", 1, 0, false, "no tiene letras de permiso"},
        RefusalCase{"StartingCompanyNotANumber", "ANA", "clave-ana", QStringLiteral("uno"), 1, true,
                    "La empresa inicial no es un número."},
        RefusalCase{"StartingCompanyBeyondThirtyTwoBits", "ANA", "clave-ana",
                    QVariant::fromValue((qint64(1) << 32) + 2), 1, true,
                    "La empresa inicial 4294967298 está fuera del rango"},
        RefusalCase{"StartingCompanyTextBeyondSixtyFourBits", "ANA", "clave-ana",
                    QStringLiteral(" 99999999999999999999"), 1, true,
                    "La empresa inicial 99999999999999999999 está fuera del rango"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(SignOnTest, RefusesAnUnknownDatabaseProfile) {
    ServerObject server(config());
    QVariantList request = loginRequest(QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    // Element 0 of the request names the database profile. The error text must repeat the unknown
    // name.
    request[0] = QStringLiteral("OTRA");
    const Login outcome = login(server, request);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("OTRA")));
    EXPECT_FALSE(canReadData(server));
}

// A database the engine cannot read is reported with the engine's reason, not as one that lacks
// the server's tables (which would send the administrator to run init over it). The connection
// that failed is not left registered (each failed retry would leave one more).
TEST_F(SignOnTest, AnUnreadableDatabaseIsReportedWithTheEnginesReasonAndLeavesNoConnection) {
    if (onPostgres())
        GTEST_SKIP() << "a SQLite file is made unreadable";
    QFile file(databaseFile());
    // Truncating first leaves nothing of the seeded database. The 4096 bytes of 'x' lack the
    // header SQLite looks for, which is what makes the engine say "not a database".
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, 'x'));
    file.close();
    // Taken before the server exists and compared while it is still alive, so a connection left
    // behind by the failed opening can't be hidden by the server's destruction.
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    ServerObject server(config());
    const Login outcome = login(server, loginRequest(QStringLiteral("ANA"), QStringLiteral("clave-ana")));
    EXPECT_EQ(outcome.result, 1);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("not a database"))) << outcome.error.toStdString();
    EXPECT_FALSE(outcome.error.contains(QStringLiteral("holds no application-server tables")));
    EXPECT_EQ(QSqlDatabase::connectionNames(), connectionsBefore);
}

// The sign-on that fails is made on the server object that already has a session. It must not fall
// back to that session: after the wrong password, data calls are refused although the first
// sign-on was good.
TEST_F(SignOnTest, AFailedSecondSignOnEndsTheFirstSession) {
    ServerObject server(config());
    signOn(server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    EXPECT_EQ(login(server, loginRequest(QStringLiteral("ANA"), QStringLiteral("mala"))).result, 1);
    EXPECT_FALSE(canReadData(server));
}

TEST_F(SignOnTest, AcceptsATicketOnceForTheUserItWasIssuedFor) {
    const QString ticket = ticketFor(QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    EXPECT_TRUE(ticket.startsWith(QStringLiteral("QT1.")));
    {
        ServerObject other(config());
        // LUIS asks for company 2, where he has rights, so the ticket is the only reason for the
        // refusal. The attempt must not use the ticket up either, since ANA signs on with it just
        // below.
        EXPECT_EQ(login(other, loginRequest(QStringLiteral("LUIS"), ticket, 2)).result, 2);
    }
    ServerObject server(config());
    const Login first = login(server, loginRequest(QStringLiteral("ANA"), ticket));
    EXPECT_EQ(first.result, 0);
    EXPECT_FALSE(first.answer.at(4).toBool());
    EXPECT_TRUE(canReadData(server));

    ServerObject again(config());
    // The same user and the same ticket as the accepted sign-on above, now on a new server: result
    // 2, because a ticket serves once.
    EXPECT_EQ(login(again, loginRequest(QStringLiteral("ANA"), ticket)).result, 2);
    EXPECT_FALSE(canReadData(again));
}

TEST_F(SignOnTest, ACallerThatCannotTakeARenewalTicketIsIssuedNone) {
    ServerObject server(config());
    ASSERT_EQ(login(server, loginRequest(QStringLiteral("ANA"), QStringLiteral("clave-ana"))).result, 0);
    EXPECT_TRUE(canReadData(server));
    // Counted while the session is still open. Signing off drops a session's renewal ticket, so a
    // later count would be 0 even if one had been issued.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM AS_RENOV")).toInt(), 0);
}

// A session signed on is given a renewal ticket, with which the workstation signs the session on
// again once the server lost it, whatever it first signed on with (here a one-time ticket).
TEST_F(SignOnTest, ARenewalTicketSignsOnAgainOnceForItsUserFromItsWorkstation) {
    // Signs on with a new ServerObject for each call, as a server that knows nothing of the
    // earlier session would. The fourth argument is the place where ProgramLogin leaves the
    // renewal ticket, handed out through `next` when the caller asks for it.
    const auto renewing = [&](const QVariantList &request, QString *next = nullptr) {
        ServerObject server(config());
        QVariantList arguments{request, QVariant(), QString(), QString()};
        const int result = server.invoke(QStringLiteral("ProgramLogin"), arguments).toInt();
        if (next)
            *next = arguments.at(3).toString();
        // A successful call that asked for the ticket also signs off, which ends the session the
        // ticket belongs to. A test that needs a ticket of a live session has to sign on by itself
        // and keep the server, as `lost` does below.
        if (result == 0 && next) {
            EXPECT_TRUE(canReadData(server));
            QVariantList program{QStringLiteral("ZVaZeduv")};
            server.invoke(QStringLiteral("ActualizarSalidas"), program);
        }
        return result;
    };
    QString renewal;
    ASSERT_EQ(
        renewing(loginRequest(QStringLiteral("ANA"), ticketFor(QStringLiteral("ANA"), QStringLiteral("clave-ana"))),
                 &renewal),
        0);
    EXPECT_TRUE(renewal.startsWith(QStringLiteral("QR1."))) << renewal.toStdString();
    EXPECT_NE(rawValue(QStringLiteral("SELECT REN_HASH FROM AS_RENOV")).toString().trimmed(), renewal)
        << "the ticket is stored in the clear";

    QVariantList otherWorkstation = loginRequest(QStringLiteral("ANA"), renewal);
    otherWorkstation[6] = QStringLiteral("10.0.0.9");
    EXPECT_EQ(renewing(otherWorkstation), 2);
    EXPECT_EQ(renewing(loginRequest(QStringLiteral("LUIS"), renewal, 2)), 2);

    // Signing off dropped the session's ticket: only a session still signed on can be renewed.
    EXPECT_EQ(renewing(loginRequest(QStringLiteral("ANA"), renewal)), 2);
    // Stays in scope to the end of the test and never signs off, so its session remains open and
    // its ticket can still be renewed.
    ServerObject lost(config());
    QVariantList arguments{loginRequest(QStringLiteral("ANA"), QStringLiteral("clave-ana")), QVariant(), QString(),
                           QString()};
    ASSERT_EQ(lost.invoke(QStringLiteral("ProgramLogin"), arguments).toInt(), 0);
    renewal = arguments.at(3).toString();
    QString next;
    EXPECT_EQ(renewing(loginRequest(QStringLiteral("ANA"), renewal), &next), 0);
    EXPECT_FALSE(next.isEmpty());
    // A renewal hands out a new ticket in place of the one it used, so the workstation must keep
    // the latest.
    EXPECT_NE(next, renewal);
    EXPECT_EQ(renewing(loginRequest(QStringLiteral("ANA"), renewal)), 2) << "a renewal ticket served twice";
}

// A database made before the server kept renewal tickets and apply answers gets those tables
// when the server opens it; one without the suite's tables is still refused.
TEST_F(SignOnTest, TheServersOwnNewTablesAreMadeInADatabaseOfAnEarlierVersion) {
    // Opens a connection of its own for each drop, apart from the servers under test. The table
    // name is put into the text because SQL can't take a table name as a bound parameter.
    const auto drop = [&](const char *table) {
        Database database(*config().profile(ProfileName));
        database.execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    };
    drop("AS_RENOV");
    drop("AS_APLIC");
    ServerObject server(config());
    signOn(server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    EXPECT_TRUE(canReadData(server));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM AS_APLIC")).toInt(), 0);

    drop("AS_RENOV");
    // GN_NOTAS is a table of the suite, not one the server adds for itself. With it missing the
    // sign-on must fail and the message must mention init, even though AS_RENOV alone would have
    // been made again.
    drop("GN_NOTAS");
    ServerObject refused(config());
    QVariantList arguments{loginRequest(QStringLiteral("ANA"), QStringLiteral("clave-ana")), QVariant(), QString()};
    EXPECT_EQ(refused.invoke(QStringLiteral("ProgramLogin"), arguments).toInt(), 1);
    EXPECT_TRUE(arguments.at(2).toString().contains(QStringLiteral("init")))
        << arguments.at(2).toString().toStdString();
}

// Each sign-on purges the answers of old applies by their date, through an index on it, which the
// server also adds to a database whose AS_APLIC was made without one.
TEST_F(SignOnTest, OldApplyAnswersAreFoundByAnIndexOnTheirDate) {
    // Looks the index up by the column it covers, not by its name. PostgreSQL folds unquoted names
    // to lower case, hence as_aplic there, while SQLite keeps the statement as written. Both
    // patterns end in the column alone in parentheses, so an index on several columns doesn't
    // match. SQLite's automatic indexes have no SQL text and are left out.
    const QString indexOnDate =
        onPostgres() ? QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() AND "
                                      "tablename = 'as_aplic' AND indexdef LIKE '%(fec_apli)'")
                     : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'AS_APLIC' "
                                      "AND sql LIKE '%(FEC_APLI)'");
    const QString made = rawValue(indexOnDate).toString();
    ASSERT_FALSE(made.isEmpty()) << "a new database has no index on the apply date";
    // The name to drop comes from the catalog query, so renaming the index in the schema doesn't
    // break this test.
    Database(*config().profile(ProfileName)).execute(QStringLiteral("DROP INDEX ") + made);
    ServerObject server(config());
    signOn(server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    EXPECT_FALSE(rawValue(indexOnDate).toString().isEmpty()) << "the index was not added to an earlier database";
}

// Two servers opening a database of an earlier version at once: the one that comes second waits
// while the first adds the new tables, then finds them made. The first is this test's connection,
// holding the lock with the tables made but not yet committed.
TEST_F(SignOnTest, TwoServersAddingTheNewTablesAtOnceDoNotCollide) {
    if (!onPostgres())
        GTEST_SKIP() << "SQLite lets one connection at a time change the schema";
    {
        // The drops run on a connection of their own and outside the transaction below, so both
        // servers start from a database that already lacks the tables.
        Database earlier(*config().profile(ProfileName));
        earlier.execute(QStringLiteral("DROP TABLE AS_RENOV"));
        earlier.execute(QStringLiteral("DROP TABLE AS_APLIC"));
    }
    Database first(*config().profile(ProfileName));
    first.begin();
    // The order matters: the transaction begins first, so the lock lasts until commit, and the
    // missing statements are listed only under the lock, when nobody else can be adding the same
    // tables.
    lockSchema(first);
    for (const QString &statement : missingSchemaStatements(first))
        first.execute(statement);

    // Atomic because this thread polls it while the other one sets it. `refusal` needs no such
    // care: it is written by the second thread and read only after join().
    std::atomic<bool> ended = false;
    QString refusal;
    std::thread second([&] {
        // Built inside the thread, since Qt allows a database connection to be used only from the
        // thread that created it.
        ServerObject server(config());
        QVariantList arguments{loginRequest(QStringLiteral("ANA"), QStringLiteral("clave-ana")), QVariant(), QString()};
        if (server.invoke(QStringLiteral("ProgramLogin"), arguments).toInt() != 0)
            refusal = arguments.at(2).toString();
        ended = true;
    });
    // Returns once the second server is seen waiting for the lock. The `ended` check keeps the
    // test from waiting on when the second server finishes without having waited at all.
    waitForALockWait([&] { return ended.load(); });
    // Must come before join(): the second server waits for the lock this transaction holds, and
    // joining first would leave both threads waiting for each other.
    first.commit();
    second.join();
    EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM AS_APLIC")).toInt(), 0);
}

// EmitirTicket reports a wrong password by throwing, unlike ProgramLogin, which answers with a
// result code.
TEST_F(SignOnTest, IssuesNoTicketForAWrongPassword) {
    EXPECT_THROW(ticketFor(QStringLiteral("ANA"), QStringLiteral("mala")), Error);
}

TEST_F(SignOnTest, RefusesEveryDataCallBeforeSignOn) {
    ServerObject server(config());
    // The server is given its profile before the calls, so what they still lack is the sign-on and
    // not the choice of a database.
    QVariantList open{QStringLiteral("NET"), ProfileName};
    server.invoke(QStringLiteral("Set_Appserver"), open);
    namespace p = automation::provider;
    const dataset::Delta delta;
    // Each call carries arguments of the shape its method takes, so that it is refused for want of
    // a sign-on and not for a malformed request. The Execute row would empty GN_EMPRE if it ran,
    // which the count of 2 after the loop rules out.
    const QList<std::pair<QString, QVariantList>> calls{
        {QString::fromLatin1(p::GetProviderNames), {}},
        {QString::fromLatin1(p::GetRecords),
         {QStringLiteral("DtsGnEmpre"), -1, QVariant(), 0, QString(), QVariant(), QVariant()}},
        {QString::fromLatin1(p::ApplyUpdates),
         {QStringLiteral("DtsGnEmpre"), delta.toBytes(), -1, QVariant(), QVariant()}},
        {QString::fromLatin1(p::Execute),
         {QStringLiteral("DtsPTemporal"), QStringLiteral("delete from GN_EMPRE"), QVariant(), QVariant()}},
        {QString::fromLatin1(p::GetParams), {QStringLiteral("DtsGnEmpre"), QVariant()}},
        {QString::fromLatin1(p::DataRequest), {QStringLiteral("DtsGnEmpre"), QVariant()}},
        {QString::fromLatin1(p::RowRequest),
         {QStringLiteral("DtsGnEmpre"), dataset::DataPacket().toBytes(), 0, QVariant()}},
        {QStringLiteral("AsignaEmpresa"), {QVariantList{1}}},
    };
    // The pair is copied because invoke takes the argument list by reference and may write into
    // it, while the list of calls is const.
    for (auto [method, arguments] : calls)
        EXPECT_THROW(server.invoke(method, arguments), Error) << method.toStdString();
    EXPECT_EQ(rawValue(QStringLiteral("select count(*) from GN_EMPRE")).toInt(), 2);

    QVariantList generic{QVariantList{QStringLiteral("FechaServidor")}, QVariant()};
    // Generic doesn't throw like the calls above but answers 1.
    EXPECT_EQ(server.invoke(QStringLiteral("Generic"), generic).toInt(), 1);
}

TEST_F(SignOnTest, ChangesOnlyToACompanyOfTheUser) {
    ServerObject server(config());
    signOn(server, QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2);
    QVariantList allowed{QVariantList{2}};
    EXPECT_NO_THROW(server.invoke(QStringLiteral("AsignaEmpresa"), allowed));
    QVariantList denied{QVariantList{1}};
    // LUIS is already signed on here, so the refusal comes from his lack of rights in company 1.
    EXPECT_THROW(server.invoke(QStringLiteral("AsignaEmpresa"), denied), Error);
}

TEST_F(SignOnTest, RecordsTheSessionAndTheProgramsExit) {
    ServerObject server(config());
    signOn(server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    // A null FEC_SALI marks a session still open. The exit fills it in and keeps the row, so the
    // second count finds the session again, now as ended.
    EXPECT_EQ(rawValue(QStringLiteral("select count(*) from AS_SESIO where FEC_SALI is null")).toInt(), 1);
    QVariantList exit{QStringLiteral("ZVaZeduv")};
    server.invoke(QStringLiteral("ActualizarSalidas"), exit);
    EXPECT_EQ(rawValue(QStringLiteral("select count(*) from AS_SESIO where FEC_SALI is not null")).toInt(), 1);
    EXPECT_FALSE(canReadData(server));
}

TEST_F(SignOnTest, NamesAnUnknownMethod) {
    ServerObject server(config());
    QVariantList none;
    try {
        server.invoke(QStringLiteral("NoSuchMethod"), none);
        // FAIL() leaves the test by returning, not by throwing, so the catch below sees only
        // errors of the server.
        FAIL() << "no error";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("NoSuchMethod")));
    }
}

TEST_F(SignOnTest, AnswersTheServerDateWithoutSignOn) {
    ServerObject server(config());
    QVariantList none;
    const QDateTime date = server.invoke(QStringLiteral("BuscarFechaServidor"), none).toDateTime();
    // The difference is taken without its sign, as the database's clock may run ahead of this
    // machine's or behind it; up to a minute is accepted.
    EXPECT_LE(qAbs(date.secsTo(QDateTime::currentDateTime())), 60);
}

} // namespace
} // namespace quenza::appserver::test
