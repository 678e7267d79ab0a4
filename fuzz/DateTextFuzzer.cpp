// Date and time texts as they arrive in files, answers and typed fields, read with the default
// settings and with a short date format taken from the input's first line ("format\ntext").

#include "FuzzInput.h"

#include "platform/DateTimeText.h"
#include "platform/Errors.h"

using namespace quenza;

namespace {

void readAndWrite(const QString &text, const FormatSettings &settings) {
    if (const auto date = tryStrToDate(text, settings))
        dateToStr(*date, settings);
    if (const auto time = tryStrToTime(text, settings))
        timeToStr(*time, settings);
    if (const auto dateTime = tryStrToDateTime(text, settings))
        formatDateTime(settings.shortDateFormat, *dateTime, settings);
    try {
        strToDateTime(text, settings);
    } catch (const ConversionError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString input = fuzz::utf8(data, size);
    const FormatSettings defaults;
    readAndWrite(input, defaults);
    // A date read with the default format is written in a form that reads back as the same date.
    if (const auto date = tryStrToDate(input, defaults))
        fuzz::require(tryStrToDate(dateToStr(*date, defaults), defaults) == date, "a date read back as written");

    const auto [format, text] = fuzz::splitAtFirstLine(input);
    if (format.isEmpty() || format.size() > 64)
        return 0;
    FormatSettings settings;
    settings.shortDateFormat = format;
    readAndWrite(text, settings);
    formatDateTime(format, QDateTime(QDate(2026, 12, 25), QTime(23, 59, 58, 999)), settings);
    return 0;
}
