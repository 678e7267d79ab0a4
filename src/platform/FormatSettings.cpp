/*
 * Holds the process-wide format settings and fills settings from a locale. Every instance starts
 * with the C locale's texts, and system() then overwrites these with the system locale's, leaving
 * the formats at their defaults. The process instance is made on first use, and a refresh replaces
 * its contents only while the follow flag is set.
 */
#include "platform/FormatSettings.h"

#include <QLocale>

namespace quenza {

namespace {

struct ProcessFormatSettings {
    FormatSettings settings = FormatSettings::system();
    bool followSystem = true;
};

ProcessFormatSettings &processSettings() {
    static ProcessFormatSettings process;
    return process;
}

void takeLocaleTextsFrom(const QLocale &locale, FormatSettings &settings) {
    // Qt gives the separators as text; the platform's are single characters.
    settings.decimalSeparator = locale.decimalPoint().front();
    // A locale without a grouping character has no first character to take, so the comma stands
    // in.
    settings.thousandSeparator = locale.groupSeparator().isEmpty() ? QLatin1Char(',') : locale.groupSeparator().front();
    // The constructor has already filled the lists, so without clearing them system() would append
    // a second set of names.
    settings.shortMonthNames.clear();
    settings.longMonthNames.clear();
    for (int month = 1; month <= 12; ++month) {
        settings.shortMonthNames.append(locale.monthName(month, QLocale::ShortFormat));
        settings.longMonthNames.append(locale.monthName(month, QLocale::LongFormat));
    }
    settings.shortDayNames.clear();
    settings.longDayNames.clear();
    for (int day = 1; day <= 7; ++day) {
        settings.shortDayNames.append(locale.dayName(day, QLocale::ShortFormat));
        settings.longDayNames.append(locale.dayName(day, QLocale::LongFormat));
    }
}

} // namespace

FormatSettings::FormatSettings() {
    takeLocaleTextsFrom(QLocale::c(), *this);
}

FormatSettings FormatSettings::system() {
    FormatSettings settings;
    takeLocaleTextsFrom(QLocale::system(), settings);
    return settings;
}

FormatSettings &formatSettings() {
    return processSettings().settings;
}

bool formatSettingsFollowSystem() {
    return processSettings().followSystem;
}

void setFormatSettingsFollowSystem(bool follow) {
    // Turning the flag on reloads nothing by itself; the settings change at the next refresh.
    processSettings().followSystem = follow;
}

void refreshFormatSettingsFromSystem() {
    if (processSettings().followSystem)
        processSettings().settings = FormatSettings::system();
}

} // namespace quenza
