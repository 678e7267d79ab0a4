/*
 * Checks how SqlStatement::prepare reads a command text before it reaches the database: it accepts
 * a single statement, turns named placeholders into positional ones and rewrites the old *= outer
 * join as LEFT OUTER JOIN. What it can't accept or rewrite must end in a DatabaseError instead of
 * passing through unchanged. The tests need no database, since they look only at the prepared text
 * and at what was gathered from it, such as placeholders, verb and names.
 */
#include "appserver/SqlText.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

namespace quenza::appserver {
namespace {

struct SingleStatementCase {
    const char *name;
    const char *text;
    bool accepted;
};

class SqlStatementSingle : public ::testing::TestWithParam<SingleStatementCase> {};

TEST_P(SqlStatementSingle, AcceptsExactlyOneStatement) {
    const SingleStatementCase &c = GetParam();
    if (c.accepted)
        EXPECT_NO_THROW(SqlStatement::prepare(QString::fromUtf8(c.text)));
    else
        EXPECT_THROW(SqlStatement::prepare(QString::fromUtf8(c.text)), DatabaseError);
}

// One closing semicolon is accepted and a second is not, even with nothing between them.
// Semicolons inside literals, quoted names, comments and dollar quotes don't count. In E'\'' the
// backslash escapes the second quote and the third closes the literal, so the delete after it is a
// second statement. Read without that rule, the two quotes would pass for a doubled one and the
// literal would run on to the last quote, hiding the delete.
INSTANTIATE_TEST_SUITE_P(
    Texts, SqlStatementSingle,
    ::testing::Values(SingleStatementCase{"Plain", "select * from NM_COTRA", true},
                      SingleStatementCase{"TrailingSemicolon", "select * from NM_COTRA ;  ", true},
                      SingleStatementCase{"SemicolonInLiteral", "select * from GN_NOTAS where TEM_NOTA = 'a;b'", true},
                      SingleStatementCase{"SemicolonInQuotedName", "select 1 as \"x;y\"", true},
                      SingleStatementCase{"SemicolonInComments", "select 1 -- ; drop\n /* ; delete */", true},
                      SingleStatementCase{"SecondStatement", "select * from NM_COTRA; delete from NM_COTRA", false},
                      SingleStatementCase{"SecondAfterLiteral", "select 'it''s'; delete from NM_COTRA", false},
                      SingleStatementCase{"TwoSemicolons", "select 1;;", false},
                      SingleStatementCase{"Empty", "  -- nothing\n", false},
                      SingleStatementCase{"UnterminatedLiteral", "select 'abc", false},
                      SingleStatementCase{"UnterminatedComment", "select 1 /* x", false},
                      SingleStatementCase{"SemicolonInDollarQuote", "select $$a;b$$, $t$c;d$t$", true},
                      SingleStatementCase{"PositionalDollarIsNoQuote", "select $1", true},
                      SingleStatementCase{"SemicolonInEscapeLiteral", "select E'a\\';b'", true},
                      SingleStatementCase{"EscapedQuoteThenSecond", "select E'\\''; delete from NM_COTRA; --'", false},
                      SingleStatementCase{"DollarQuoteThenSecond", "select $$'$$; delete from NM_COTRA; select '$$'",
                                          false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(SqlStatement, TurnsNamedPlaceholdersIntoPositionalOnesOutsideLiterals) {
    const SqlStatement s =
        SqlStatement::prepare(QStringLiteral(" select con_line from gn_docum where cod_empr = :cod_empr and x = "
                                             "':not_me' and y = :cod_empr::int and z = :P_Z "));
    // A name used twice is listed twice, in the order of the question marks, so values can be
    // bound by position. Names come out in upper case however they were written.
    EXPECT_EQ(s.placeholders(),
              (QStringList{QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPR"), QStringLiteral("P_Z")}));
    // The text in quotes keeps its colon, and the double colon of the ::int cast isn't taken for a
    // placeholder.
    EXPECT_EQ(s.text(),
              QStringLiteral("select con_line from gn_docum where cod_empr = ? and x = ':not_me' and y = ?::int "
                             "and z = ?"));
    EXPECT_EQ(s.verb(), QStringLiteral("SELECT"));
    EXPECT_TRUE(s.returnsRows());
    EXPECT_TRUE(s.names().contains(QStringLiteral("GN_DOCUM")));
}

// The two *= conditions become the ON clause and the two comparisons with constants stay in WHERE.
// Left together in WHERE they would no longer be an outer join. Outside the select list, the
// uneven spacing is evened out.
TEST(SqlStatement, RewritesLegacyOuterJoinIntoLeftOuterJoin) {
    const SqlStatement s = SqlStatement::prepare(QStringLiteral(
        " select d.con_line,d.cod_cons,c.per_cons  from   gn_docum d,gn_conse c  where  d.cod_empr = 1 and "
        "        d.cod_docu = 7 and         d.cod_empr *= c.cod_empr and         d.cod_cons *= c.cod_cons     "));
    EXPECT_EQ(s.text(),
              QStringLiteral("select d.con_line,d.cod_cons,c.per_cons FROM gn_docum d LEFT OUTER JOIN gn_conse c "
                             "ON d.cod_empr = c.cod_empr AND d.cod_cons = c.cod_cons WHERE d.cod_empr = 1 AND "
                             "d.cod_docu = 7"));
}

// The table on the star's side keeps its rows, whatever the order in FROM: gn_conse is listed
// first, but d stands beside the star, so gn_docum goes to the left. With no other condition left,
// WHERE disappears and ORDER BY stays.
TEST(SqlStatement, KeepsTheStarSideAsThePreservedTable) {
    const SqlStatement s = SqlStatement::prepare(
        QStringLiteral("select * from gn_conse c, gn_docum d where d.cod_cons *= c.cod_cons order by 1"));
    EXPECT_EQ(s.text(), QStringLiteral("select * FROM gn_docum d LEFT OUTER JOIN gn_conse c ON d.cod_cons = c.cod_cons "
                                       "order by 1"));
}

// The first rows hold a third table, an OR, stars pointing both ways, and an update instead of a
// select.
TEST(SqlStatement, RefusesLegacyOuterJoinItCannotRewrite) {
    for (const char *text :
         {"select * from a x, b y, c z where x.k *= y.k", "select * from a x, b y where x.k *= y.k or x.j = 1",
          "select * from a x, b y where x.k *= y.k and y.j *= x.j", "update a set k = 1 where k *= 2",
          // Marks outside the conditions of WHERE: no condition to join on, or one left unrewritten.
          "SELECT a *= b FROM t x, u y WHERE 1 = 1",
          "select * from a x, b y where x.k *= y.k order by (x.j *= y.j)"})
        EXPECT_THROW(SqlStatement::prepare(QString::fromLatin1(text)), DatabaseError) << text;
}

} // namespace
} // namespace quenza::appserver
