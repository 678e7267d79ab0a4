#pragma once

#include "controls/QbeQuery.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace quenza::controls {

// An operator the query-by-example dialog offers: the text shown and the code it puts into a
// criterion.
struct QbeOperator {
    const char *display;
    const char *code;
};
extern const std::array<QbeOperator, 14> QbeOperators;

// The date formats the dialog offers for date criteria.
const QStringList &qbeDateFormats();

// How the grid's criteria become SQL.
struct QbeCriteriaOptions {
    int whereMode = 1;       // 1: the first condition starts a WHERE clause; 0: it extends one
    QString tablePrefix;     // put before field names that carry no table
    QString datePlaceholder; // what an untouched date row shows: the date format itself
    QChar dateSeparator = QLatin1Char('/');
    QStringList ordering; // entries "FIELD - ASC" or "FIELD - DESC", in priority order
};

// The prefix field names take in the criteria: main table + "." when the fields include an
// employee code (so the criteria stay unambiguous once other tables are joined), else none.
QString qbeTablePrefix(const QString &mainTable, const QList<QbeField> &fields);

// Whether a criterion holds an expression that carries a statement keyword; such a criterion is
// dropped.
bool isDiscardedExpression(const QString &criterion);

// Whether a date criterion is still (part of) a date format rather than a date: the separator next
// to a Y, M or D.
bool looksLikeDateFormat(const QString &criterion, QChar dateSeparator);

// Whether a cell counts as no criterion: empty, or the untouched date placeholder.
bool isBlankCriterion(const QString &criterion, const QString &datePlaceholder);

// The WHERE conditions and ORDER BY text for the criteria stored in `fields`.
QString criteriaText(const QList<QbeField> &fields, const QbeCriteriaOptions &options);

// The criterion after a date was picked for it: the date replaces a criterion that shows only the
// placeholder, otherwise it is appended quoted.
QString withPickedDate(const QString &criterion, const QString &datePlaceholder, const QString &date);

} // namespace quenza::controls
