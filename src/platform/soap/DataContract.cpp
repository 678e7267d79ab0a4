/*
 * Converts enumeration values to wire names and back by list position, so values must run from 0
 * in list order: with names A and B, 1 travels as B.
 */
#include "platform/soap/DataContract.h"

#include "platform/Errors.h"

namespace quenza::soap {

QString enumName(const QStringList &names, int value) {
    if (value < 0 || value >= names.size())
        throw ConversionError(
            QStringLiteral("%1 is no value of the enumeration (%2)").arg(value).arg(names.join(u", ")));
    return names.at(value);
}

// The match is case-sensitive.
int enumValue(const QStringList &names, const QString &name) {
    const qsizetype index = names.indexOf(name);
    if (index < 0)
        throw ConversionError(
            QStringLiteral("\"%1\" is no value of the enumeration (%2)").arg(name, names.join(u", ")));
    return static_cast<int>(index);
}

} // namespace quenza::soap
