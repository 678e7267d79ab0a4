#pragma once

#include <QByteArrayView>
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
// The same, read from UTF-8 (a CBOR text string's bytes) without a QString in between.
QDateTime parse(QByteArrayView utf8);

// A date and time as the server writes it to SQLite ("2024-02-01 10:15:00.000", a blank between
// date and time; surrounding blanks ignored), or any form parse() reads.
QDateTime parseStored(QByteArrayView utf8);

} // namespace quenza::isodate
