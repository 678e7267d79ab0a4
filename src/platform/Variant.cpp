/*
 * Converts QVariant values to text, integers, floating point numbers and booleans, choosing the
 * rule by the stored type. Two empty states are kept apart: an invalid QVariant is unassigned, one
 * holding nullptr is null. toText() gives empty text for both, whereas toBoolean() refuses them.
 * Failed conversions raise ConversionError, and toInt() adds a 32-bit range check on top of
 * toInteger().
 */
#include "platform/Variant.h"

#include "platform/DateTimeText.h"
#include "platform/Errors.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace quenza::variant {

namespace {

ConversionError cannotConvert(const QVariant &value, const QString &target) {
    // An invalid QVariant has no type name (a null pointer), so "Unassigned" stands in for it in
    // the message.
    return ConversionError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                               .arg(QString::fromLatin1(value.typeName() ? value.typeName() : "Unassigned"), target));
}

} // namespace

QVariant unassigned() { return {}; }

QVariant null() { return QVariant::fromValue(nullptr); }

bool isUnassigned(const QVariant &value) { return !value.isValid(); }

bool isNull(const QVariant &value) { return value.isValid() && value.typeId() == QMetaType::Nullptr; }

bool isEmpty(const QVariant &value) { return isUnassigned(value) || isNull(value); }

bool isArray(const QVariant &value) { return value.typeId() == QMetaType::QVariantList; }

qsizetype highBound(const QVariant &array) {
    if (!isArray(array))
        throw cannotConvert(array, QStringLiteral("Array"));
    // The last valid index, not the size: 2 for three elements, -1 for an empty list.
    return array.toList().size() - 1;
}

QString toText(const QVariant &value) {
    if (isEmpty(value))
        return {};
    if (isArray(value))
        throw cannotConvert(value, QStringLiteral("String"));
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return dateTimeToStr(value.toDateTime());
    case QMetaType::QDate:
        return dateToStr(value.toDate());
    case QMetaType::QTime:
        return timeToStr(value.toTime());
    default:
        return value.toString();
    }
}

qint64 toInteger(const QVariant &value) {
    bool ok = false;
    qint64 result = 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? -1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. NaN fails both comparisons
        // below, so it ends in the conversion error instead of an undefined cast.
        const double rounded = std::round(value.toDouble());
        // 2^63 itself is out of range; converting anything outside the range is undefined.
        ok = rounded >= -0x1p63 && rounded < 0x1p63;
        if (ok)
            result = static_cast<qint64>(rounded);
        break;
    }
    case QMetaType::QString:
        // Text has to be a whole decimal number apart from surrounding spaces: " 42 " gives 42,
        // but "2.5" raises although the double 2.5 is rounded.
        result = value.toString().trimmed().toLongLong(&ok, 10);
        if (!ok)
            throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
        break;
    default:
        result = value.toLongLong(&ok);
    }
    if (!ok)
        throw cannotConvert(value, QStringLiteral("Integer"));
    return result;
}

int toInt(const QVariant &value) {
    const qint64 whole = toInteger(value);
    // Compared while still 64 bits wide, because narrowing first would hide the overflow:
    // 2147483648 raises instead of wrapping to a negative number.
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        throw ConversionError(QStringLiteral("%1 is out of the range of a 32-bit integer").arg(whole));
    return int(whole);
}

double toDouble(const QVariant &value) {
    bool ok = false;
    double result = 0;
    if (value.typeId() == QMetaType::QString) {
        result = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(value.toString()));
        return result;
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? -1.0 : 0.0;
    result = value.toDouble(&ok);
    if (!ok)
        throw cannotConvert(value, QStringLiteral("Double"));
    return result;
}

bool toBoolean(const QVariant &value) {
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        // Text that is neither word counts as a number, true unless zero: "-1" and "0.5" give
        // true, "0.0" gives false, and "yes" raises.
        const double number = text.toDouble(&ok);
        if (!ok)
            throw ConversionError(QStringLiteral("'%1' is not a valid boolean value").arg(value.toString()));
        return number != 0;
    }
    // Checked first because QVariant::toBool() would quietly return false for an unassigned value.
    if (isEmpty(value) || isArray(value))
        throw cannotConvert(value, QStringLiteral("Boolean"));
    return value.toBool();
}

} // namespace quenza::variant
