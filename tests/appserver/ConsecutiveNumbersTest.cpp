// The statements the process form sends to read and advance a document's counter, run as the
// client sends them: through the scratch provider, with their original spacing and the legacy
// outer-join notation.

#include "ServerFixture.h"

#include "appserver/ServerObject.h"
#include "platform/Variant.h"

#include <QMutex>

#include <thread>

namespace quenza::appserver::test {
namespace {

using dataset::FieldType;

// Binds keys as unsigned 16-bit values; a number outside 0 to 65535 would wrap around in the
// conversion.
QVariant u16(int v) {
    return QVariant::fromValue(quint16(v));
}

// The parameters are in lower case here while the tests bind them in upper case, so the server has
// to match names without regard to case.
const QString ReadDocument = QStringLiteral(
    " select con_line from gn_docum    where  cod_empr = :cod_empr and         cod_docu = :cod_docu     ");

// Joins three selects, one for each value of per_cons: P reads the number from gn_conse itself, A
// the gn_perco row of the year with month 0, and M the row of that year and month. A counter has
// one per_cons, so at most one branch answers. For document 20 in May 2026 only the A branch does,
// with 10 and 10.
QString counterQuery() {
    const QString common =
        QStringLiteral(" from gn_conse c, gn_docum d, gn_perco p where c.cod_empr = :cod_empr and "
                       "d.cod_empr = :cod_empr and p.cod_empr = :cod_empr and d.cod_docu = :cod_docu "
                       "and c.cod_cons = d.cod_cons and p.cod_cons = d.cod_cons and d.con_line = 'S' ");
    // A permanent counter has no period row to take a maximum from, so a constant 0 fills the
    // column that the other branches select.
    return QStringLiteral("select c.num_cons, 0 as max_cons from gn_conse c, gn_docum d where c.cod_empr = :cod_empr "
                          "and d.cod_empr = :cod_empr and d.cod_docu = :cod_docu and c.cod_cons = d.cod_cons and "
                          "d.con_line = 'S' and c.per_cons = 'P' union select p.num_cons, p.max_cons") +
           common +
           QStringLiteral("and c.per_cons = 'A' and p.ano_peri = :ano_peri and p.mes_peri = 0 union select p.num_cons, "
                          "p.max_cons") +
           common + QStringLiteral("and c.per_cons = 'M' and p.ano_peri = :ano_peri and p.mes_peri = :mes_peri");
}

// The *= mark keeps each gn_docum row even when no gn_conse row matches. Neither PostgreSQL nor
// SQLite understands it, so the statement works only if it is rewritten on its way to the
// database.
QString documentWithCounter(int company, int document) {
    return QStringLiteral(
               " select d.con_line,d.cod_cons,c.per_cons  from   gn_docum d,gn_conse c  where  d.cod_empr = ") +
           QString::number(company) + QStringLiteral(" and ") + QStringLiteral("        d.cod_docu = ") +
           QString::number(document) + QStringLiteral(" and ") +
           QStringLiteral("        d.cod_empr *= c.cod_empr and ") +
           QStringLiteral("        d.cod_cons *= c.cod_cons     ");
}

// The limit is checked in the same statement that adds one, so nothing can come between the check
// and the step. With a maximum of 10, a counter at 10 still moves to 11, and at 11 no row matches
// any more.
QString advanceYearly(int company, int counter, int year) {
    return QStringLiteral(" update gn_perco  set    num_cons = num_cons + 1  where  cod_empr = ") +
           QString::number(company) + QStringLiteral(" and ") + QStringLiteral("        cod_cons = ") +
           QString::number(counter) + QStringLiteral(" and ") + QStringLiteral("        ano_peri = ") +
           QString::number(year) + QStringLiteral(" and ") + QStringLiteral("        num_cons <= max_cons  and ") +
           QStringLiteral("        mes_peri = 0 ");
}

class ConsecutiveNumbersTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so this one has to
        // stop by itself.
        if (HasFatalFailure())
            return;
        server = std::make_unique<ServerObject>(config());
        signOn(*server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
        // Document 10 is not online and 20 uses yearly counter 7, which stands at its maximum of
        // 10 for 2026. Document 30 names counter 99, which has no row in gn_conse or gn_perco.
        // Several tests rely on these exact values.
        for (const char *row : {"insert into gn_docum (cod_empr, cod_docu, con_line, cod_cons) values (1, 10, 'N', 0)",
                                "insert into gn_docum (cod_empr, cod_docu, con_line, cod_cons) values (1, 20, 'S', 7)",
                                "insert into gn_docum (cod_empr, cod_docu, con_line, cod_cons) values (1, 30, 'S', 99)",
                                "insert into gn_conse (cod_empr, cod_cons, per_cons, num_cons) values (1, 7, 'A', 0)",
                                "insert into gn_perco (cod_empr, cod_cons, ano_peri, mes_peri, num_cons, max_cons) "
                                "values (1, 7, 2026, 0, 10, 10)"})
            execute(*server, QString::fromLatin1(row));
    }

    // Gives one row with the number and its maximum, or no row when the counter has none for that
    // date. The company is fixed at 1.
    dataset::DataPacket readCounter(int document, int year, int month) {
        return fetch(
            *server, QStringLiteral("DtsPTemporal"), counterQuery(),
            {param("COD_EMPR", u16(1), FieldType::SmallInt), param("COD_DOCU", u16(document), FieldType::SmallInt),
             param("ANO_PERI", u16(year), FieldType::SmallInt), param("MES_PERI", u16(month), FieldType::SmallInt)});
    }

    // Runs one of the server's counter functions for `document` of `company` in 2026; answers the
    // status and puts the value in `value`.
    static int counterCall(ServerObject &session, const char *function, int company, int document, QVariant &value) {
        // The second item is an empty place that the server fills with a list, whose item 1 is the
        // value. The arguments need a variable of their own because the answer is read back from
        // it.
        QVariantList arguments{QVariantList{QString::fromLatin1(function), company, document, 2026, 5}, QVariant()};
        const int status = session.invoke(QStringLiteral("Generic"), arguments).toInt();
        value = arguments.at(1).toList().value(1);
        return status;
    }

    // Gives the number for the document, or a negative code: the tests below see -2 for a counter
    // past its maximum and -3 for one without a row. Both come with status 0.
    static int take(ServerObject &session, int document) {
        QVariant value;
        EXPECT_EQ(counterCall(session, "LeerConsecutivo", 1, document, value), 0);
        return value.toInt();
    }

    // A counter that cannot move is reported by a false value and still has status 0, so the two
    // are checked separately.
    static bool advance(ServerObject &session, int document) {
        QVariant value;
        EXPECT_EQ(counterCall(session, "AvanzarConsecutivo", 1, document, value), 0);
        return value.toBool();
    }

    std::unique_ptr<ServerObject> server;
};

// A permanent counter at 7 (document 40) read by two sessions: each gets its own number, a second
// read before using it gives the same one, and the counter ends past both.
TEST_F(ConsecutiveNumbersTest, TwoSessionsNeverTakeTheSameNumber) {
    execute(*server,
            QStringLiteral("insert into gn_docum (cod_empr, cod_docu, con_line, cod_cons) values (1, 40, 'S', 8)"));
    // A permanent counter keeps its number in gn_conse, so this one needs no gn_perco row.
    execute(*server,
            QStringLiteral("insert into gn_conse (cod_empr, cod_cons, per_cons, num_cons) values (1, 8, 'P', 7)"));
    // The same user signs on twice, so different numbers show that a number is held for a session
    // and not for a user.
    ServerObject other(config());
    signOn(other, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    EXPECT_EQ(take(*server, 40), 7);
    EXPECT_EQ(take(other, 40), 8);
    // The other session has taken 8 in the meantime, yet this one still gets 7, because it has not
    // used its number.
    EXPECT_EQ(take(*server, 40), 7);
    EXPECT_TRUE(advance(*server, 40));
    EXPECT_TRUE(advance(other, 40));
    // Numbers 7 and 8 are used, so the next free one is 9, whichever session advanced last.
    EXPECT_EQ(rawValue(QStringLiteral("select num_cons from gn_conse where cod_empr = 1 and cod_cons = 8")).toInt(), 9);
    // Having advanced, the session no longer holds 7 and is given a fresh number.
    EXPECT_EQ(take(*server, 40), 9);
}

// Sessions on their own threads and connections take and use numbers at the same time.
TEST_F(ConsecutiveNumbersTest, ConcurrentSessionsTakeDistinctNumbers) {
    execute(*server,
            QStringLiteral("insert into gn_docum (cod_empr, cod_docu, con_line, cod_cons) values (1, 40, 'S', 8)"));
    execute(*server,
            QStringLiteral("insert into gn_conse (cod_empr, cod_cons, per_cons, num_cons) values (1, 8, 'P', 1)"));
    constexpr int Sessions = 6;
    // Six sessions with ten numbers each, starting from 1, must use up exactly 1 to 60.
    constexpr int NumbersEach = 10;
    QMutex guard;
    QList<int> taken;
    std::vector<std::thread> threads;
    for (int s = 0; s < Sessions; ++s) {
        // Capturing by reference works because the threads are joined before these locals go out
        // of scope.
        threads.emplace_back([&] {
            // The session is created in the thread that uses it, as Qt allows a database
            // connection to be used only in the thread that opened it.
            ServerObject session(config());
            signOn(session, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
            for (int n = 0; n < NumbersEach; ++n) {
                const int number = take(session, 40);
                // Without this step the next take would give the same number again.
                EXPECT_TRUE(advance(session, 40));
                // Locks only the shared list. Taking the lock before the calls would make the
                // sessions wait for each other and hide any clash over the counter.
                QMutexLocker lock(&guard);
                taken.append(number);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // Threads finish in no fixed order. Once sorted, the list equals 1 to 60 only if no number is
    // doubled or left out.
    std::sort(taken.begin(), taken.end());
    QList<int> expected;
    for (int n = 1; n <= Sessions * NumbersEach; ++n)
        expected.append(n);
    EXPECT_EQ(taken, expected);
}

// A yearly counter without maximum (max_cons 0) advances; one past its maximum fails to, and so
// does a counter without a row for the date.
TEST_F(ConsecutiveNumbersTest, AdvancesWithoutMaximumAndFailsHonestlyOtherwise) {
    execute(*server,
            QStringLiteral("insert into gn_docum (cod_empr, cod_docu, con_line, cod_cons) values (1, 50, 'S', 9)"));
    execute(*server,
            QStringLiteral("insert into gn_conse (cod_empr, cod_cons, per_cons, num_cons) values (1, 9, 'A', 0)"));
    // Starting at 70000 also shows that the number does not have to fit into 16 bits.
    execute(*server, QStringLiteral("insert into gn_perco (cod_empr, cod_cons, ano_peri, mes_peri, num_cons, max_cons) "
                                    "values (1, 9, 2026, 0, 70000, 0)"));
    // No number was taken before this call, and it still moves the counter, from 70000 to 70001.
    EXPECT_TRUE(advance(*server, 50));
    EXPECT_EQ(take(*server, 50), 70001);
    EXPECT_TRUE(advance(*server, 50));
    EXPECT_EQ(rawValue(QStringLiteral("select num_cons from gn_perco where cod_cons = 9")).toInt(), 70002);

    EXPECT_EQ(take(*server, 20), 10); // at its maximum of 10: taken, and the counter moves past it
    EXPECT_TRUE(advance(*server, 20));
    // The counter is now at 11, above its maximum of 10, so no number is given, and the failed
    // advance below leaves it at 11.
    EXPECT_EQ(take(*server, 20), -2);
    EXPECT_FALSE(advance(*server, 20));
    EXPECT_EQ(rawValue(QStringLiteral("select num_cons from gn_perco where cod_cons = 7")).toInt(), 11);
    EXPECT_EQ(take(*server, 30), -3); // counter 99 has no row
    EXPECT_FALSE(advance(*server, 30));
}

// LUIS holds rights on company 2 only: company 1's counters are not his to read or advance.
TEST_F(ConsecutiveNumbersTest, ASessionReachesOnlyItsCompaniesCounters) {
    ServerObject luis(config());
    // The last argument signs him on to company 2, while the calls below ask for company 1.
    signOn(luis, QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2);
    QVariant value;
    // Status 1 is the refusal, unlike the negative values above, which come with status 0.
    EXPECT_EQ(counterCall(luis, "LeerConsecutivo", 1, 20, value), 1);
    EXPECT_EQ(counterCall(luis, "AvanzarConsecutivo", 1, 20, value), 1);
    // Still the 10 that SetUp stored, so the refused advance changed nothing.
    EXPECT_EQ(rawValue(QStringLiteral("select num_cons from gn_perco where cod_cons = 7")).toInt(), 10);
    if (onPostgres()) {
        // Row-level security: through the scratch dataset the counter is not there for him either.
        EXPECT_TRUE(
            fetch(luis, QStringLiteral("DtsPTemporal"), QStringLiteral("select * from gn_perco")).rows.isEmpty());
    }
}

TEST_F(ConsecutiveNumbersTest, ReadsTheDocumentsOnlineFlagWithUpperCaseParameterNames) {
    const auto packet =
        fetch(*server, QStringLiteral("DtsPTemporal"), ReadDocument,
              {param("COD_EMPR", u16(1), FieldType::SmallInt), param("COD_DOCU", u16(10), FieldType::SmallInt)});
    ASSERT_EQ(packet.rows.size(), 1);
    // The field comes back in upper case although the statement selects con_line in lower case.
    EXPECT_EQ(packet.fields.at(0).name, QStringLiteral("CON_LINE"));
    EXPECT_EQ(packet.rows.at(0).at(0).toString(), QStringLiteral("N"));
}

TEST_F(ConsecutiveNumbersTest, AdvancesAYearlyCounterOnePastItsMaximumAndNoFurther) {
    auto counter = readCounter(20, 2026, 5);
    ASSERT_EQ(counter.rows.size(), 1);
    EXPECT_EQ(counter.fields.at(0).name, QStringLiteral("NUM_CONS"));
    EXPECT_EQ(counter.rows.at(0), (QVariantList{10, 10}));
    // Only the first of the three runs changes the row, from 10 to 11; the other two find 11 above
    // the maximum and match nothing.
    for (int i = 0; i < 3; ++i)
        execute(*server, advanceYearly(1, 7, 2026));
    counter = readCounter(20, 2026, 5);
    EXPECT_EQ(counter.rows.at(0), (QVariantList{11, 10}));
    // The only period row is for 2026, so another year gives an empty answer and not a zero.
    EXPECT_TRUE(readCounter(20, 2025, 5).rows.isEmpty());
}

TEST_F(ConsecutiveNumbersTest, RunsTheLegacyOuterJoinKeepingDocumentsWithoutCounter) {
    const auto withCounter = fetch(*server, QStringLiteral("DtsPTemporal"), documentWithCounter(1, 20));
    ASSERT_EQ(withCounter.rows.size(), 1);
    EXPECT_EQ(withCounter.rows.at(0), (QVariantList{QStringLiteral("S"), 7, QStringLiteral("A")}));
    const auto withoutCounter = fetch(*server, QStringLiteral("DtsPTemporal"), documentWithCounter(1, 30));
    ASSERT_EQ(withoutCounter.rows.size(), 1);
    // Document 30 keeps its row although counter 99 does not exist, and the column from gn_conse
    // is null. An inner join would have dropped the document.
    EXPECT_TRUE(variant::isNull(withoutCounter.rows.at(0).at(2)));
    // The conditions on gn_docum still filter: company 2 has no document 20, and the outer join
    // does not make one up.
    EXPECT_TRUE(fetch(*server, QStringLiteral("DtsPTemporal"), documentWithCounter(2, 20)).rows.isEmpty());
}

} // namespace
} // namespace quenza::appserver::test
