#include "platform/NumberText.h"

#include "platform/Errors.h"

#include <algorithm>
#include <limits>

namespace quenza {

namespace {

ConversionError notAnInteger(const QString &text) {
    return ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

} // namespace

std::optional<qint64> tryStrToInt64(const QString &text) {
    QStringView rest(text);
    while (!rest.isEmpty() && rest.front().unicode() <= u' ')
        rest = rest.mid(1);
    bool negative = false;
    if (!rest.isEmpty() && (rest.front() == u'-' || rest.front() == u'+')) {
        negative = rest.front() == u'-';
        rest = rest.mid(1);
    }
    int base = 10;
    if (rest.startsWith(u'$')) {
        base = 16;
        rest = rest.mid(1);
    } else if (rest.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        rest = rest.mid(2);
    }
    // Digits only: the Qt reader would also take a sign or blanks of its own here.
    const bool digitsOnly = !rest.isEmpty() && std::all_of(rest.begin(), rest.end(), [base](QChar c) {
        return c.isDigit() ? c.unicode() <= u'9' : base == 16 && QStringLiteral("abcdefABCDEF").contains(c);
    });
    if (!digitsOnly)
        return std::nullopt;
    bool ok = false;
    const quint64 magnitude = rest.toULongLong(&ok, base);
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (!ok || magnitude > limit)
        return std::nullopt;
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

qint64 strToInt64(const QString &text) {
    if (const auto value = tryStrToInt64(text))
        return *value;
    throw notAnInteger(text);
}

int strToInt(const QString &text) {
    const auto value = tryStrToInt64(text);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        throw notAnInteger(text);
    return int(*value);
}

} // namespace quenza
