#include "platform/NumberText.h"

#include "platform/Errors.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenza {

namespace {

ConversionError notAnInteger(const QString &text) {
    return ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

bool isPlaceholder(QChar c) {
    return c == u'0' || c == u'#' || c == u'.' || c == u',';
}

// One section of a float format, read into what it asks of the number.
struct FloatSection {
    QString prefix;
    QString suffix;
    int minWholeDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouped = false;
};

FloatSection readSection(QStringView format) {
    FloatSection section;
    bool seenPlaceholder = false;
    bool inDecimals = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype close = format.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? format.size() : close;
            (seenPlaceholder ? section.suffix : section.prefix) += format.mid(i + 1, end - i - 1);
            i = end;
        } else if (isPlaceholder(c) && section.suffix.isEmpty()) {
            seenPlaceholder = true;
            if (c == u'.') {
                inDecimals = true;
            } else if (c == u',') {
                section.grouped = section.grouped || !inDecimals;
            } else if (inDecimals) {
                ++section.maxDecimals;
                if (c == u'0')
                    section.minDecimals = section.maxDecimals;
            } else if (c == u'0') {
                ++section.minWholeDigits;
            }
        } else {
            (seenPlaceholder ? section.suffix : section.prefix) += c;
        }
    }
    return section;
}

// Splits at the ";" that stand outside quoted text.
QList<QStringView> sectionsOf(QStringView format) {
    QList<QStringView> sections;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';' && sections.size() < 2) {
            sections.append(format.mid(start, i - start));
            start = i + 1;
        }
    }
    sections.append(format.mid(start));
    return sections;
}

QString writeMagnitude(double magnitude, const FloatSection &section, const FormatSettings &settings) {
    const QString fixed = QString::number(magnitude, 'f', section.maxDecimals);
    const qsizetype point = fixed.indexOf(u'.');
    QString whole = point < 0 ? fixed : fixed.left(point);
    QString decimals = point < 0 ? QString() : fixed.mid(point + 1);
    while (decimals.size() > section.minDecimals && decimals.endsWith(u'0'))
        decimals.chop(1);
    if (whole == u"0" && section.minWholeDigits == 0)
        whole.clear();
    while (whole.size() < section.minWholeDigits)
        whole.prepend(u'0');
    if (section.grouped) {
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, settings.thousandSeparator);
    }
    QString text = section.prefix + whole;
    if (!decimals.isEmpty())
        text += settings.decimalSeparator + decimals;
    return text + section.suffix;
}

} // namespace

QString formatFloat(const QString &format, double value, const FormatSettings &settings) {
    if (format.isEmpty()) {
        QString general = QString::number(value, 'g', 15);
        return general.replace(u'.', settings.decimalSeparator);
    }
    const QList<QStringView> sections = sectionsOf(format);
    auto sectionAt = [&](qsizetype index) {
        return index < sections.size() && !sections[index].isEmpty() ? readSection(sections[index])
                                                                     : readSection(sections[0]);
    };
    const bool negative = value < 0;
    const FloatSection section = sectionAt(negative ? 1 : 0);
    const double scale = std::pow(10.0, section.maxDecimals);
    const double rounded = std::round(std::fabs(value) * scale) / scale;
    if (rounded == 0 && sections.size() > 2)
        return writeMagnitude(0, sectionAt(2), settings);
    const bool ownNegativeSection = sections.size() > 1 && !sections[1].isEmpty();
    const QString text = writeMagnitude(rounded, section, settings);
    return negative && !ownNegativeSection && rounded != 0 ? QStringLiteral("-") + text : text;
}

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
