/*
 * Turns the criteria typed into the query-by-example grid into SQL conditions and an ORDER BY
 * clause. criteriaText walks the fields in order, blanks the expressions to be discarded, lets
 * skipped drop rows without a usable criterion and has condition write each remaining one in the
 * form its type code asks for. The functions work on text alone and share nothing but constants.
 */
#include "controls/QbeCriteria.h"

namespace quenza::controls {

// Some codes are templates with gaps for the values, such as IN ( ) and EXPR( ). The word EXPR is
// a marker that condition cuts off again, so it does not reach the SQL text.
const std::array<QbeOperator, 14> QbeOperators{{
    {"Igual", "="},
    {"No Igual", "<>"},
    {"Mayor que", ">"},
    {"Mayor o Igual que", ">= "},
    {"Menor que", "< "},
    {"Menor o Igual que", "<= "},
    {"Nulo", "IS NULL"},
    {"No Nulo", "IS NOT NULL"},
    {"Incluido en", "IN ( ) "},
    {"Entre", "between    and"},
    {"No este entre", "not between   and"},
    {"o", " or "},
    {"Expresion", "EXPR( )"},
    {"y", " and "},
}};

const QStringList &qbeDateFormats() {
    static const QStringList formats{QStringLiteral("mm/dd/yyyy"),  QStringLiteral("dd/mm/yyyy"),
                                     QStringLiteral("yyyy/mm/dd"),  QStringLiteral("yyyy-mm-dd"),
                                     QStringLiteral("yyyy/mmm/dd"), QStringLiteral("yyyy-mmm-dd"),
                                     QStringLiteral("yyyymmdd"),    QStringLiteral("yyyyddmm")};
    return formats;
}

namespace {

const QString Expr = QStringLiteral("EXPR");

// A criterion written as an expression is taken as typed (after its first four characters).
bool hasExpression(const QString &text) {
    return text.contains(Expr) || text.contains(QStringLiteral("expr"));
}

QString quoted(const QString &text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString qualified(const QString &name, const QString &prefix) {
    return name.contains(QLatin1Char('.')) ? name : prefix + name;
}

QString condition(const QbeField &field, const QString &text, const QString &prefix) {
    // EXPR is four characters long, so EXPR(A > 1) yields (A > 1). Neither the column name nor
    // further parentheses are added, so the expression has to name its columns itself.
    if (hasExpression(text))
        return text.mid(4);
    const QString column = qualified(field.name, prefix);
    if (field.type == QLatin1Char('S')) {
        // Upper-case NULL leaves the text unquoted, which lets IS NULL and IS NOT NULL work on
        // text columns instead of becoming a LIKE pattern.
        if (text.contains(QStringLiteral("NULL")))
            return QLatin1Char('(') + column + QLatin1Char(' ') + text + QLatin1Char(')');
        return QLatin1Char('(') + column + QStringLiteral(" like ") + quoted(text) + QLatin1Char(')');
    }
    // The text must not be empty here; skipped has already dropped blank criteria. A leading digit
    // marks a bare value and gets an equals sign, while other text has to bring its own operator:
    // for a numeric field COD, 5 gives (COD=5) and > 5 gives (COD > 5).
    if (text.at(0).isDigit()) {
        if (field.type == QLatin1Char('D'))
            return QLatin1Char('(') + column + QStringLiteral(" = ") + quoted(text) + QLatin1Char(')');
        return QLatin1Char('(') + column + QLatin1Char('=') + text + QLatin1Char(')');
    }
    return QLatin1Char('(') + column + QLatin1Char(' ') + text + QLatin1Char(')');
}

bool skipped(const QbeField &field, const QString &text, const QbeCriteriaOptions &options) {
    if (isBlankCriterion(text, options.datePlaceholder))
        return true;
    // A partly filled date such as 05/mm/2024 is left out instead of reaching the database as an
    // invalid date.
    if (field.type == QLatin1Char('D') && looksLikeDateFormat(text, options.dateSeparator))
        return true;
    // A text criterion is quoted whole, so an apostrophe in it would end the literal early.
    return field.type == QLatin1Char('S') && text.contains(QLatin1Char('\'')) && !hasExpression(text);
}

QString orderByText(const QStringList &ordering, const QString &prefix) {
    static const QString Asc = QStringLiteral(" - ASC");
    static const QString Desc = QStringLiteral(" - DESC");
    QStringList items;
    for (const QString &entry : ordering) {
        const bool descending = entry.endsWith(Desc);
        // An entry that does not end in the DESC suffix is taken to end in the ASC one, and that
        // many characters are cut without a check. NOM_EMPL - DESC becomes NOM_EMPL DESC.
        const QString field = entry.left(entry.size() - (descending ? Desc.size() : Asc.size()));
        items.append(qualified(field, prefix) + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
    }
    return QStringLiteral(" order by ") + items.join(QLatin1Char(','));
}

} // namespace

QString qbeTablePrefix(const QString &mainTable, const QList<QbeField> &fields) {
    // A comma means the text lists several tables, so no single name could serve as a prefix.
    if (mainTable.contains(QLatin1Char(',')))
        return {};
    for (const QbeField &field : fields)
        if (field.name.contains(QStringLiteral("COD_EMPL"), Qt::CaseInsensitive))
            return mainTable + QLatin1Char('.');
    return {};
}

bool isDiscardedExpression(const QString &criterion) {
    const QString upper = criterion.toUpper();
    if (!upper.contains(Expr))
        return false;
    static const char *const keywords[] = {"SELECT", "INSERT", "DELETE", "UPDATE", "CREATE", "ALTER", "MODIFY", "DROP"};
    for (const char *keyword : keywords)
        if (upper.contains(QLatin1String(keyword)))
            return true;
    return false;
}

bool looksLikeDateFormat(const QString &criterion, QChar dateSeparator) {
    const QString upper = criterion.toUpper();
    for (const QChar letter : {QLatin1Char('Y'), QLatin1Char('M'), QLatin1Char('D')})
        if (upper.contains(QString(dateSeparator) + letter) || upper.contains(QString(letter) + dateSeparator))
            return true;
    return false;
}

bool isBlankCriterion(const QString &criterion, const QString &datePlaceholder) {
    return criterion.isEmpty() ||
           (!datePlaceholder.isEmpty() && criterion.compare(datePlaceholder, Qt::CaseInsensitive) == 0);
}

QString criteriaText(const QList<QbeField> &fields, const QbeCriteriaOptions &options) {
    QString text;
    bool first = true;
    for (const QbeField &field : fields) {
        const QString criterion = isDiscardedExpression(field.criterion) ? QString() : field.criterion;
        if (skipped(field, criterion, options))
            continue;
        QString connector = QStringLiteral(" and ");
        // The flag falls with the first field that yields a condition, not with the first field,
        // so blank rows at the top do not lose the WHERE. Two conditions give "where (A=1) and
        // (B=2)" in mode 1, and in mode 0 both start with "and".
        if (first && options.whereMode == 1) {
            text += QStringLiteral(" where ");
            connector = QStringLiteral(" ");
        }
        first = false;
        text += connector + condition(field, criterion, options.tablePrefix);
    }
    if (!options.ordering.isEmpty())
        text += orderByText(options.ordering, options.tablePrefix);
    return text;
}

QString withPickedDate(const QString &criterion, const QString &datePlaceholder, const QString &date) {
    // The replacing date stays unquoted because condition quotes a date criterion that starts with
    // a digit. An appended one follows an operator and is passed on as typed, so it needs its
    // quotes here: > becomes > '05/12/2024'.
    if (criterion.compare(datePlaceholder, Qt::CaseInsensitive) == 0)
        return date;
    return criterion + QStringLiteral(" '") + date + QLatin1Char('\'');
}

} // namespace quenza::controls
