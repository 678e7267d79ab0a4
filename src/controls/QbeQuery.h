#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace quenza::controls {

// What the query-by-example button learns from the base query of its dataset.
struct QbeQueryShape {
    QString mainTable;         // the alias of the first table when it has one, else that table
    bool join = false;         // the FROM clause lists several tables
    bool alias = false;        // the first table carries an alias
    bool contractJoin = false; // the FROM clause names NM_CONTR
    bool employeeJoin = false; // the FROM clause names BI_EMPLE
    QStringList selectItems;   // with `join`: the last word of each SELECT item, DISTINCT items left out
};

// Reads the shape of a query; names are compared without regard to case. The FROM part runs from
// the first "FROM" to the first "WHERE" (or the end).
QbeQueryShape analyseQuery(const QString &commandText);

// One searchable field: its name as written in SQL, its label, its type code ('S' text, 'D' date
// or date-time, 'I' anything else) and the criterion last entered for it.
struct QbeField {
    QString name;
    QString label;
    QChar type;
    QString criterion;
};

// The extra filters on the employee's contract and personal data: whether each grid is in use,
// its texts (20 contract columns, then 8 employee columns) and the chosen indicator letters
// (from "AIPJB", in that order).
struct QbeExtraFilters {
    static constexpr int ContractCount = 20;
    static constexpr int EmployeeCount = 8;
    bool contracts = false;
    bool employees = false;
    std::array<QString, ContractCount + EmployeeCount> texts{};
    QString indicatorLetters;
};

struct QbeFilterColumn {
    const char *label; // UTF-8
    const char *column;
};
extern const std::array<QbeFilterColumn, QbeExtraFilters::ContractCount> ContractFilterColumns; // table NM_CONTR
extern const std::array<QbeFilterColumn, QbeExtraFilters::EmployeeCount> EmployeeFilterColumns; // table BI_EMPLE

// The company filter that follows the base query: empty when `companyCode` is empty or "0";
// otherwise " WHERE " (base query without WHERE) or " AND " (with one) and the condition on
// COD_EMPR, qualified by the main table when the query joins or aliases; upper-cased.
QString companyFilter(const QbeQueryShape &shape, const QString &companyCode, bool baseHasWhere);

// The condition a reduced host filter holds: the filter begins with "AND" (any letter case), and
// what follows it, trimmed, is the condition; empty when nothing follows ("AND" alone) or the
// filter is empty.
QString hostFilterCondition(const QString &reducedFilter);
// `condition` joined to a query: " WHERE " when the query has no WHERE clause yet, " AND "
// otherwise; the query unchanged for an empty condition.
QString withCondition(const QString &query, bool hasWhere, const QString &condition);

// The condition an extra filter adds for `column` of `table` with the text `value` (empty for an
// empty text): text columns compare upper-cased with LIKE, the rest as typed.
QString extraFilterCondition(const QString &table, const QString &column, const QString &value);

// The text of a query joined with the extra filters, in two stages around the owner's parameter
// set-up: `query` is what the parameters are set on, `finalText` what is opened.
struct QbeJoinedQuery {
    QString query;
    QString finalText;
};
QbeJoinedQuery joinedQuery(const QString &baseQuery, const QbeQueryShape &shape, const QList<QbeField> &fields,
                           const QbeExtraFilters &filters, const QString &companyCode, bool baseHasWhere,
                           const QString &criteria);

} // namespace quenza::controls
