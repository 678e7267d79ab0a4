/*
 * Checks how the rows of a query-by-example grid become the where and order by text of a query.
 * Each test builds fields from a column name, a type letter and the typed criterion, passes them
 * with options to the text builder and compares the exact result, blanks included. The helpers for
 * the table prefix and for a date picked from a calendar are checked on their own, the prefix also
 * in combination with conditions and ordering.
 */
#include "controls/QtPrinting.h"

#include "controls/QbeCriteria.h"

#include <gtest/gtest.h>

namespace {

using quenza::controls::criteriaText;
using quenza::controls::QbeCriteriaOptions;
using quenza::controls::QbeField;

// The column name also fills the description, the second member.
QbeField field(const char *name, char type, const char *criterion) {
    return {QString::fromLatin1(name), QString::fromLatin1(name), QLatin1Char(type), QString::fromUtf8(criterion)};
}

// whereMode keeps its default, with which the first condition is introduced by " where ".
QbeCriteriaOptions modeOne() {
    QbeCriteriaOptions options;
    options.datePlaceholder = QStringLiteral("dd/mm/yyyy");
    return options;
}

TEST(QbeCriteriaTest, EachKindOfCriterionBecomesItsCondition) {
    struct Case {
        QbeField field;
        const char *expected;
    };
    // The type letter decides what is added to a bare value: 5 in an 'I' field becomes NUM=5,
    // JUAN% in an 'S' field gets like and quotes, a full date in a 'D' field gets = and quotes. A
    // criterion that brings its own operator, such as >= 5, keeps it.
    const Case cases[] = {
        {field("NOM_EMPL", 'S', "JUAN%"), " where  (NOM_EMPL like 'JUAN%')"},
        {field("NOM_EMPL", 'S', "IS NULL"), " where  (NOM_EMPL IS NULL)"},
        {field("NUM", 'I', "5"), " where  (NUM=5)"},
        {field("NUM", 'I', ">= 5"), " where  (NUM >= 5)"},
        {field("NUM", 'I', "IN (1,2)"), " where  (NUM IN (1,2))"},
        {field("FEC", 'D', "31/12/2024"), " where  (FEC = '31/12/2024')"},
        {field("FEC", 'D', "> '01/01/2024'"), " where  (FEC > '01/01/2024')"},
        // An expression is taken as written, after its first four characters.
        {field("NUM", 'I', "EXPR( NUM % 2 = 0 )"), " where  ( NUM % 2 = 0 )"},
        {field("NOM_EMPL", 'S', "expr(NOM_EMPL <> 'X')"), " where  (NOM_EMPL <> 'X')"},
        // Discarded or skipped: a statement inside an expression, the untouched date placeholder in
        // any case, a date row still showing a format, a text with a stray apostrophe.
        {field("NUM", 'I', "EXPR( 1=1 ) drop table X"), ""},
        {field("NUM", 'S', "expr(1=1); Delete from GN_EMPRE"), ""},
        {field("FEC", 'D', "DD/MM/YYYY"), ""},
        {field("FEC", 'D', "31/mm/2024"), ""},
        {field("NOM_EMPL", 'S', "O'NEIL"), ""},
        {field("NOM_EMPL", 'S', ""), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field.criterion.toStdString());
        EXPECT_EQ(criteriaText({c.field}, modeOne()), QString::fromUtf8(c.expected));
    }
}

TEST(QbeCriteriaTest, ConditionsAreJoinedAfterAWhereOrExtendTheExistingOne) {
    // The middle field still shows the date placeholder, so it must drop out without leaving an
    // empty condition or a doubled " and ".
    const QList<QbeField> fields{field("NOM_EMPL", 'S', "A%"), field("FEC", 'D', "dd/mm/yyyy"), field("NUM", 'I', "5")};
    QbeCriteriaOptions options = modeOne();
    EXPECT_EQ(criteriaText(fields, options), QStringLiteral(" where  (NOM_EMPL like 'A%') and (NUM=5)"));
    // With mode 0 the first condition also starts with " and ", so the text can follow a query
    // that already has its where.
    options.whereMode = 0;
    EXPECT_EQ(criteriaText(fields, options), QStringLiteral(" and (NOM_EMPL like 'A%') and (NUM=5)"));
}

TEST(QbeCriteriaTest, OrderingFollowsTheConditionsWithTheTablePrefix) {
    QbeCriteriaOptions options = modeOne();
    // An ordering entry is a column and a direction parted by " - ", which becomes one blank in
    // the SQL.
    options.ordering = QStringList{QStringLiteral("A - ASC"), QStringLiteral("B - DESC")};
    EXPECT_EQ(criteriaText({}, options), QStringLiteral(" order by A ASC,B DESC"));

    // X.NOM already names its table, so the BI_EMPLE prefix goes to COD_EMPL alone, in the
    // condition as well as in the ordering.
    const QList<QbeField> fields{field("COD_EMPL", 'I', "7"), field("X.NOM", 'S', "B%")};
    options.tablePrefix = quenza::controls::qbeTablePrefix(QStringLiteral("BI_EMPLE"), fields);
    options.ordering = QStringList{QStringLiteral("COD_EMPL - DESC"), QStringLiteral("X.NOM - ASC")};
    EXPECT_EQ(criteriaText(fields, options),
              QStringLiteral(" where  (BI_EMPLE.COD_EMPL=7) and (X.NOM like 'B%') order by BI_EMPLE.COD_EMPL DESC,"
                             "X.NOM ASC"));
}

TEST(QbeCriteriaTest, TablePrefixOnlyWithAnEmployeeCodeAndASingleTable) {
    // The criteria are empty on purpose: the presence of a COD_EMPL field is enough for the
    // prefix.
    const QList<QbeField> withCode{field("NOM", 'S', ""), field("COD_EMPL", 'I', "")};
    EXPECT_EQ(quenza::controls::qbeTablePrefix(QStringLiteral("E"), withCode), QStringLiteral("E."));
    EXPECT_EQ(quenza::controls::qbeTablePrefix(QStringLiteral("A, B"), withCode), QString());
    EXPECT_EQ(quenza::controls::qbeTablePrefix(QStringLiteral("E"), {field("NOM", 'S', "")}), QString());
}

TEST(QbeCriteriaTest, APickedDateReplacesThePlaceholderOrIsAppendedQuoted) {
    const QString placeholder = QStringLiteral("dd/mm/yyyy");
    const QString date = QStringLiteral("05/01/2025");
    // The placeholder is recognised in any case and replaced by the bare date; other text, here an
    // operator, stays and gets a blank and the quoted date.
    EXPECT_EQ(quenza::controls::withPickedDate(QStringLiteral("DD/MM/YYYY"), placeholder, date), date);
    EXPECT_EQ(quenza::controls::withPickedDate(QStringLiteral(">="), placeholder, date),
              QStringLiteral(">= '05/01/2025'"));
}

} // namespace
