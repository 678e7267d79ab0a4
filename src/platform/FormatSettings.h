#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace quenza {

// How dates, times and numbers are written and read as text. The formats use the platform's date and time
// tokens (see DateTimeText.h): "dd/mm/yyyy", "hh:nn:ss", letters in any case.
//
// One process-wide instance, formatSettings(), is what every conversion uses unless a caller hands
// in its own; the program changes it in place, and from then on every date is written and read that
// way. Everything runs on the user-interface thread, so it carries no lock.
struct FormatSettings {
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString longDateFormat = QStringLiteral("dddd, d mmmm yyyy");
    QString shortTimeFormat = QStringLiteral("hh:nn");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QChar dateSeparator = QLatin1Char('/');
    QChar timeSeparator = QLatin1Char(':');
    QChar decimalSeparator = QLatin1Char('.');
    QChar thousandSeparator = QLatin1Char(',');
    QString timeAMString = QStringLiteral("AM");
    QString timePMString = QStringLiteral("PM");
    // A two-digit year is placed in the hundred years that begin this many years before the current
    // year; 0 places it in the current century.
    int twoDigitYearCenturyWindow = 50;
    // Twelve month names, January first; seven day names, Monday first. A default-made instance
    // holds the English names and separators, so that it formats the same on every machine.
    QStringList shortMonthNames;
    QStringList longMonthNames;
    QStringList shortDayNames;
    QStringList longDayNames;

    FormatSettings();

    // What the system supplies: the date and time formats and separators above, with the day and
    // month names and the number separators of the system locale.
    static FormatSettings system();
};

// The settings the whole process formats and reads dates with.
FormatSettings &formatSettings();

// Whether the process settings still follow the system. While they do, a change of the system's
// settings (reported through refreshFormatSettingsFromSystem) replaces them with
// FormatSettings::system(). Code that sets a format of its own switches this off first, so that its
// format stays.
bool formatSettingsFollowSystem();
void setFormatSettingsFollowSystem(bool follow);

// Called when the system's regional settings change: reloads the process settings from the system,
// unless automatic updates have been stopped.
void refreshFormatSettingsFromSystem();

} // namespace quenza
