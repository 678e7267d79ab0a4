/*
 * Checks the format settings shared by the whole process and the switch that decides whether a
 * refresh from the system may overwrite them. The tests change that shared state directly, so the
 * fixture resets it after each one.
 */
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

using namespace quenza;

namespace {

// Each case restores the process settings it changes.
class ProcessFormatSettingsTest : public testing::Test {
protected:
    void TearDown() override {
        setFormatSettingsFollowSystem(true);
        // Restores the formats themselves, as the switch alone would leave a changed short date
        // format for the next test.
        formatSettings() = FormatSettings::system();
    }
};

TEST_F(ProcessFormatSettingsTest, StartsWithTheDefaultFormats) {
    EXPECT_EQ(formatSettings().shortDateFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(formatSettings().longTimeFormat, QStringLiteral("hh:nn:ss"));
    EXPECT_EQ(formatSettings().dateSeparator, QLatin1Char('/'));
    EXPECT_EQ(formatSettings().timeSeparator, QLatin1Char(':'));
    EXPECT_EQ(formatSettings().twoDigitYearCenturyWindow, 50);
    EXPECT_EQ(formatSettings().longMonthNames.size(), 12);
    EXPECT_EQ(formatSettings().shortDayNames.size(), 7);
    EXPECT_TRUE(formatSettingsFollowSystem());
}

TEST_F(ProcessFormatSettingsTest, SystemChangeReplacesTheFormatsWhileFollowingTheSystem) {
    formatSettings().shortDateFormat = QStringLiteral("yyyy-mm-dd");
    // With following left on, the refresh discards the format assigned just above.
    refreshFormatSettingsFromSystem();
    EXPECT_EQ(formatSettings().shortDateFormat, QStringLiteral("dd/mm/yyyy"));
}

TEST_F(ProcessFormatSettingsTest, StoppedAutomaticUpdatesKeepTheProgramsFormat) {
    // Must come before the refresh, which would otherwise replace the program's format.
    setFormatSettingsFollowSystem(false);
    formatSettings().shortDateFormat = QStringLiteral("yyyy-mm-dd");
    refreshFormatSettingsFromSystem();
    EXPECT_EQ(formatSettings().shortDateFormat, QStringLiteral("yyyy-mm-dd"));
    EXPECT_FALSE(formatSettingsFollowSystem());
}

} // namespace
