// The statements the process form sends to read and advance a document's counter, run as the
// client sends them: through the scratch provider, with their original spacing and the legacy
// outer-join notation.

#include "ServerFixture.h"

#include "appserver/ServerObject.h"
#include "platform/Variant.h"

namespace quenza::appserver::test {
namespace {

using dataset::FieldType;

QVariant u16(int v) {
    return QVariant::fromValue(quint16(v));
}

const QString ReadDocument = QStringLiteral(
    " select con_line from gn_docum    where  cod_empr = :cod_empr and         cod_docu = :cod_docu     ");

QString counterQuery() {
    const QString common =
        QStringLiteral(" from gn_conse c, gn_docum d, gn_perco p where c.cod_empr = :cod_empr and "
                       "d.cod_empr = :cod_empr and p.cod_empr = :cod_empr and d.cod_docu = :cod_docu "
                       "and c.cod_cons = d.cod_cons and p.cod_cons = d.cod_cons and d.con_line = 'S' ");
    return QStringLiteral("select c.num_cons, 0 as max_cons from gn_conse c, gn_docum d where c.cod_empr = :cod_empr "
                          "and d.cod_empr = :cod_empr and d.cod_docu = :cod_docu and c.cod_cons = d.cod_cons and "
                          "d.con_line = 'S' and c.per_cons = 'P' union select p.num_cons, p.max_cons") +
           common +
           QStringLiteral("and c.per_cons = 'A' and p.ano_peri = :ano_peri and p.mes_peri = 0 union select p.num_cons, "
                          "p.max_cons") +
           common + QStringLiteral("and c.per_cons = 'M' and p.ano_peri = :ano_peri and p.mes_peri = :mes_peri");
}

QString documentWithCounter(int company, int document) {
    return QStringLiteral(
               " select d.con_line,d.cod_cons,c.per_cons  from   gn_docum d,gn_conse c  where  d.cod_empr = ") +
           QString::number(company) + QStringLiteral(" and ") + QStringLiteral("        d.cod_docu = ") +
           QString::number(document) + QStringLiteral(" and ") +
           QStringLiteral("        d.cod_empr *= c.cod_empr and ") +
           QStringLiteral("        d.cod_cons *= c.cod_cons     ");
}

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
        if (HasFatalFailure())
            return;
        server = std::make_unique<ServerObject>(config());
        signOn(*server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
        for (const char *row : {"insert into gn_docum (cod_empr, cod_docu, con_line, cod_cons) values (1, 10, 'N', 0)",
                                "insert into gn_docum (cod_empr, cod_docu, con_line, cod_cons) values (1, 20, 'S', 7)",
                                "insert into gn_docum (cod_empr, cod_docu, con_line, cod_cons) values (1, 30, 'S', 99)",
                                "insert into gn_conse (cod_empr, cod_cons, per_cons, num_cons) values (1, 7, 'A', 0)",
                                "insert into gn_perco (cod_empr, cod_cons, ano_peri, mes_peri, num_cons, max_cons) "
                                "values (1, 7, 2026, 0, 10, 10)"})
            execute(*server, QString::fromLatin1(row));
    }

    dataset::DataPacket readCounter(int document, int year, int month) {
        return fetch(
            *server, QStringLiteral("DtsPTemporal"), counterQuery(),
            {param("COD_EMPR", u16(1), FieldType::SmallInt), param("COD_DOCU", u16(document), FieldType::SmallInt),
             param("ANO_PERI", u16(year), FieldType::SmallInt), param("MES_PERI", u16(month), FieldType::SmallInt)});
    }

    std::unique_ptr<ServerObject> server;
};

TEST_F(ConsecutiveNumbersTest, ReadsTheDocumentsOnlineFlagWithUpperCaseParameterNames) {
    const auto packet =
        fetch(*server, QStringLiteral("DtsPTemporal"), ReadDocument,
              {param("COD_EMPR", u16(1), FieldType::SmallInt), param("COD_DOCU", u16(10), FieldType::SmallInt)});
    ASSERT_EQ(packet.rows.size(), 1);
    EXPECT_EQ(packet.fields.at(0).name, QStringLiteral("CON_LINE"));
    EXPECT_EQ(packet.rows.at(0).at(0).toString(), QStringLiteral("N"));
}

TEST_F(ConsecutiveNumbersTest, AdvancesAYearlyCounterOnePastItsMaximumAndNoFurther) {
    auto counter = readCounter(20, 2026, 5);
    ASSERT_EQ(counter.rows.size(), 1);
    EXPECT_EQ(counter.fields.at(0).name, QStringLiteral("NUM_CONS"));
    EXPECT_EQ(counter.rows.at(0), (QVariantList{10, 10}));
    for (int i = 0; i < 3; ++i)
        execute(*server, advanceYearly(1, 7, 2026));
    counter = readCounter(20, 2026, 5);
    EXPECT_EQ(counter.rows.at(0), (QVariantList{11, 10}));
    EXPECT_TRUE(readCounter(20, 2025, 5).rows.isEmpty());
}

TEST_F(ConsecutiveNumbersTest, RunsTheLegacyOuterJoinKeepingDocumentsWithoutCounter) {
    const auto withCounter = fetch(*server, QStringLiteral("DtsPTemporal"), documentWithCounter(1, 20));
    ASSERT_EQ(withCounter.rows.size(), 1);
    EXPECT_EQ(withCounter.rows.at(0), (QVariantList{QStringLiteral("S"), 7, QStringLiteral("A")}));
    const auto withoutCounter = fetch(*server, QStringLiteral("DtsPTemporal"), documentWithCounter(1, 30));
    ASSERT_EQ(withoutCounter.rows.size(), 1);
    EXPECT_TRUE(variant::isNull(withoutCounter.rows.at(0).at(2)));
    EXPECT_TRUE(fetch(*server, QStringLiteral("DtsPTemporal"), documentWithCounter(2, 20)).rows.isEmpty());
}

} // namespace
} // namespace quenza::appserver::test
