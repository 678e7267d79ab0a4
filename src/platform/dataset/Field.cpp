/*
 * Reads, writes and converts the values of one dataset column. A field stores no value itself:
 * value() asks the owning dataset or, for a lookup, another dataset, and setValue hands the value
 * to the owner. The typed getters all start from value(), and coerce turns a value into the kind
 * the field's definition asks for.
 */
#include "platform/dataset/Field.h"

#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/dataset/ClientDataSet.h"

#include <limits>

namespace quenza::dataset {

Field::Field(ClientDataSet &dataSet, FieldDef definition, FieldKind kind, int index)
    : m_dataSet(dataSet)
    , m_definition(std::move(definition))
    , m_kind(kind)
    , m_index(index) {}

// The lookup dataset is held as a plain pointer and not owned, so it must stay alive as long as
// the field may be read.
void Field::setLookup(ClientDataSet *lookupDataSet, const QString &keyField, const QString &lookupKeyField,
                      const QString &lookupResultField) {
    m_lookupDataSet = lookupDataSet;
    m_keyField = keyField;
    m_lookupKeyField = lookupKeyField;
    m_lookupResultField = lookupResultField;
}

// A lookup is resolved anew on each read from the current key value, so it follows the key without
// being stored.
QVariant Field::value() const {
    if (m_kind == FieldKind::Lookup)
        return lookupResult(m_keyField.isEmpty() ? QVariant() : m_dataSet.fieldByName(m_keyField).value());
    return m_dataSet.valueOf(*this);
}

// Takes the key as an argument, so a result can be found for a key other than the current
// record's.
QVariant Field::lookupResult(const QVariant &key) const {
    if (!m_lookupDataSet)
        return variant::null();
    return m_lookupDataSet->lookupValue(m_lookupKeyField, key, m_lookupResultField);
}

void Field::setValue(const QVariant &value) {
    m_dataSet.setValueOf(*this, value);
}

bool Field::isNull() const {
    return variant::isEmpty(value());
}

void Field::clear() {
    setValue(variant::null());
}

QString Field::asString() const {
    return variant::toText(value());
}

// An empty value reads as 0, so isNull is needed to tell it from a stored 0; asFloat and asBoolean
// behave alike with 0.0 and false.
qint64 Field::asInteger() const {
    const QVariant current = value();
    return variant::isEmpty(current) ? 0 : variant::toInteger(current);
}

double Field::asFloat() const {
    const QVariant current = value();
    return variant::isEmpty(current) ? 0.0 : variant::toDouble(current);
}

// Goes through coerce, which follows the field's declared type, so the handling of plain dates and
// ISO text applies to DateTime fields.
QDateTime Field::asDateTime() const {
    const QVariant current = value();
    return variant::isEmpty(current) ? QDateTime() : coerce(current).toDateTime();
}

bool Field::asBoolean() const {
    const QVariant current = value();
    return variant::isEmpty(current) ? false : variant::toBoolean(current);
}

// Empty input becomes Null before the type is looked at. In most cases a value already of the
// stored kind is returned as it is, and others are converted or raise ConversionError.
QVariant Field::coerce(const QVariant &value) const {
    if (variant::isEmpty(value))
        return variant::null();
    // The check runs on the 64-bit number before it is narrowed: 40000 for a SmallInt raises an
    // error, where a bare cast would wrap to -25536.
    const auto integerInRange = [&](qint64 low, qint64 high) {
        const qint64 number = variant::toInteger(value);
        if (number < low || number > high)
            throw ConversionError(
                QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                    .arg(number)
                    .arg(m_definition.name)
                    .arg(low)
                    .arg(high));
        return number;
    };
    switch (m_definition.type) {
    case FieldType::String:
    case FieldType::FixedString: {
        // Text that already fits is returned unchanged; a size of 0 or less means no limit. Longer
        // text falls through to the cut below.
        if (value.typeId() == QMetaType::QString) {
            const auto &text = *static_cast<const QString *>(value.constData());
            if (m_definition.size <= 0 || text.size() <= m_definition.size)
                return text.isEmpty() ? variant::null() : value;
        }
        // With size 5, "abcdefg" is stored as "abcde"; no error is raised for the lost characters.
        QString text = variant::toText(value);
        if (m_definition.size > 0 && text.size() > m_definition.size)
            text.truncate(m_definition.size);
        // An empty text is stored as no value, as the original's text fields do.
        return text.isEmpty() ? variant::null() : QVariant(text);
    }
    // Memo text is not cut, whatever size the definition holds.
    case FieldType::Memo:
        return variant::toText(value);
    case FieldType::SmallInt:
        if (value.typeId() == QMetaType::Short)
            return value;
        return QVariant::fromValue(
            qint16(integerInRange(std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max())));
    case FieldType::Integer:
        if (value.typeId() == QMetaType::Int)
            return value;
        return QVariant(int(integerInRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    case FieldType::LargeInt:
        if (value.typeId() == QMetaType::LongLong)
            return value;
        return QVariant::fromValue(qint64(variant::toInteger(value)));
    case FieldType::Float:
        if (value.typeId() == QMetaType::Double)
            return value;
        return variant::toDouble(value);
    case FieldType::DateTime: {
        if (value.typeId() == QMetaType::QDateTime)
            return value;
        // A plain date becomes midnight local time of that day.
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        // Only ISO 8601 text is accepted, with or without milliseconds; local date formats raise
        // an error.
        if (value.typeId() == QMetaType::QString) {
            const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
            if (parsed.isValid())
                return parsed;
            throw ConversionError(QStringLiteral("'%1' is not a valid date and time").arg(value.toString()));
        }
        throw ConversionError(QStringLiteral("Cannot convert a value of kind %1 to a date and time for field '%2'")
                                  .arg(QString::fromLatin1(value.typeName()), m_definition.name));
    }
    case FieldType::Blob:
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        return variant::toText(value).toUtf8();
    case FieldType::Boolean:
        return variant::toBoolean(value);
    }
    // Reached only when the type holds a number outside the enumerators; the value then passes
    // unconverted.
    return value;
}

} // namespace quenza::dataset
