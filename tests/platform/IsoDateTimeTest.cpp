/*
 * Compares the project's ISO date reader and writer with Qt's own conversions, which serve as the
 * expected result. Each text is read in several forms and must agree with Qt on validity, moment
 * and time specification; a second table of dates is then written and compared as text. No
 * expected value is spelled out, so a new case needs only one more table entry.
 */
#include "platform/IsoDateTime.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace quenza;

// The direct reader and writer must give exactly what Qt's ISO conversions give, for the forms
// they handle themselves and for those they hand to Qt.
TEST(IsoDateTime, ReadsAndWritesAsQtDoes) {
    const QString texts[] = {
        QStringLiteral("2026-12-22T09:00:00"),     QStringLiteral("2026-12-22T09:00:00.123"),
        QStringLiteral("2024-02-01T10:15:00.000Z"), QStringLiteral("2024-02-29T23:59:59Z"),
        QStringLiteral("2024-02-01T10:15:00+02:00"), QStringLiteral("2024-02-01T10:15:00.5"),
        QStringLiteral("2024-02-30T10:15:00"),     QStringLiteral("2024-02-01T25:15:00"),
        QStringLiteral("2024-0a-01T10:15:00"),     QStringLiteral("2024-02-01"),
        QStringLiteral("no date"),                 QString(),
    };
    // Impossible dates and hours, a letter among the digits, a bare date and an empty text are in
    // the table so that refusals are compared too.
    for (const QString &text : texts) {
        // Qt's plain ISO form is the second try; a text is expected to fail only when both refuse
        // it.
        QDateTime expected = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!expected.isValid())
            expected = QDateTime::fromString(text, Qt::ISODate);
        // From text, from UTF-8 bytes, and as SQLite holds it (a blank before the time).
        QString stored = text;
        // "2026-12-22" fills positions 0 to 9, so the 'T' is at 10. The size test keeps at(10)
        // within shorter texts such as "no date".
        if (stored.size() > 10 && stored.at(10) == QLatin1Char('T'))
            stored[10] = QLatin1Char(' ');
        // The last reading adds blanks around the stored form, which must not change the result.
        const QDateTime readings[] = {isodate::parse(text), isodate::parse(QByteArrayView(text.toUtf8())),
                                      isodate::parseStored(QByteArrayView(stored.toUtf8())),
                                      isodate::parseStored(QByteArrayView(QString(QStringLiteral("  ") + stored +
                                                                                  QStringLiteral(" ")).toUtf8()))};
        for (const QDateTime &parsed : readings) {
            EXPECT_EQ(parsed.isValid(), expected.isValid()) << text.toStdString();
            if (expected.isValid()) {
                EXPECT_EQ(parsed, expected) << text.toStdString();
                // Equal dates may still differ in kind, since equality compares moments; 10:15 UTC
                // and 12:15 at +02:00 are equal.
                EXPECT_EQ(parsed.timeSpec(), expected.timeSpec()) << text.toStdString();
            }
        }
    }
    // Chosen for the written form: 5 ms needs padding to ".005", an offset of 7200 seconds becomes
    // "+02:00", year 12 is padded to "0012", and an invalid date gives an empty text.
    const QDateTime values[] = {
        QDateTime(QDate(2026, 12, 22), QTime(9, 0, 1, 5)),
        QDateTime(QDate(2024, 2, 1), QTime(10, 15), Qt::UTC),
        QDateTime(QDate(2024, 2, 1), QTime(10, 15), Qt::OffsetFromUTC, 7200),
        QDateTime(QDate(12, 1, 1), QTime(0, 0)),
        QDateTime(),
    };
    for (const QDateTime &value : values)
        EXPECT_EQ(isodate::format(value), value.toString(Qt::ISODateWithMs)) << value.toString().toStdString();
}
