/*
 * Checks that dates and times held in variants become text through the process-wide format
 * settings, including a format changed at run time.
 */
#include "platform/FormatSettings.h"
#include "platform/Variant.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace quenza;
using namespace Qt::StringLiterals;

namespace {

TEST(VariantText, DatesAndTimesAreWrittenWithTheProcessFormats) {
    // Kept as a copy to restore at the end, because the settings are shared with other tests in
    // the process.
    const FormatSettings saved = formatSettings();
    EXPECT_EQ(variant::toText(QDateTime(QDate(2014, 3, 12), QTime(10, 15, 7))), u"12/03/2014 10:15:07"_s);
    EXPECT_EQ(variant::toText(QDateTime(QDate(2014, 3, 12), QTime(0, 0))), u"12/03/2014"_s);
    formatSettings().shortDateFormat = u"yyyy-mm-dd"_s;
    EXPECT_EQ(variant::toText(QDate(2014, 3, 12)), u"2014-03-12"_s);
    EXPECT_EQ(variant::toText(QTime(8, 0)), u"08:00:00"_s);
    formatSettings() = saved;
}

} // namespace
