#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

// ISO 8601 date-times as the data packets and the database carry them ("2024-02-01T10:15:00.000",
// "…Z" for UTC). The common forms are read and written directly, as Qt's own parser and
// formatter cost thousands of instructions per value and a dataset holds one per row; any other
// form goes through Qt, so the results are always Qt's.
namespace quenza::isodate {

// The same text as value.toString(Qt::ISODateWithMs).
QString format(const QDateTime &value);

// The same value as QDateTime::fromString(text, Qt::ISODateWithMs), falling back to Qt::ISODate;
// an invalid QDateTime when the text is no date-time.
QDateTime parse(QStringView text);

} // namespace quenza::isodate
