#include "platform/VariantCbor.h"

#include "platform/Errors.h"

#include <QCborArray>
#include <QDateTime>

namespace quenza::variant {

namespace {

// Private tags (from the first-come range) that mark the integer widths other than 32 bits.
constexpr auto Int16Tag = QCborTag(65016);
constexpr auto Int64Tag = QCborTag(65064);

QCborValue integer(QCborTag tag, qint64 value) { return QCborValue(tag, QCborValue(value)); }

} // namespace

QCborValue toCbor(const QVariant &value) {
    if (!value.isValid())
        return QCborValue(QCborSimpleType::Undefined);
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return QCborValue(nullptr);
    case QMetaType::Bool:
        return QCborValue(value.toBool());
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return integer(Int16Tag, value.toLongLong());
    case QMetaType::Int:
        return QCborValue(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
        return integer(Int64Tag, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QCborValue(value.toDouble());
    case QMetaType::QString:
        return QCborValue(value.toString());
    case QMetaType::QDateTime:
        return QCborValue(value.toDateTime());
    case QMetaType::QByteArray:
        return QCborValue(value.toByteArray());
    case QMetaType::QVariantList: {
        QCborArray array;
        for (const QVariant &item : value.toList())
            array.append(toCbor(item));
        return array;
    }
    default:
        throw ConversionError(QStringLiteral("Cannot carry a value of kind %1 to the server")
                                  .arg(QString::fromLatin1(value.typeName())));
    }
}

QVariant fromCbor(const QCborValue &value) {
    switch (value.type()) {
    case QCborValue::Undefined:
        return {};
    case QCborValue::Null:
        return QVariant::fromValue(nullptr);
    case QCborValue::False:
    case QCborValue::True:
        return value.toBool();
    case QCborValue::Integer: {
        const qint64 number = value.toInteger();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            throw ConversionError(QStringLiteral("Integer %1 does not fit a 32-bit value").arg(number));
        return static_cast<int>(number);
    }
    case QCborValue::Double:
        return value.toDouble();
    case QCborValue::String:
        return value.toString();
    case QCborValue::DateTime:
        return value.toDateTime();
    case QCborValue::ByteArray:
        return value.toByteArray();
    case QCborValue::Array: {
        QVariantList list;
        const QCborArray array = value.toArray();
        list.reserve(array.size());
        for (const QCborValue &item : array)
            list.append(fromCbor(item));
        return list;
    }
    case QCborValue::Tag: {
        const QCborValue inner = value.taggedValue();
        if (inner.isInteger() && value.tag() == Int16Tag) {
            const qint64 number = inner.toInteger();
            if (number < std::numeric_limits<qint16>::min() || number > std::numeric_limits<qint16>::max())
                throw ConversionError(QStringLiteral("Integer %1 does not fit a 16-bit value").arg(number));
            return QVariant::fromValue(static_cast<qint16>(number));
        }
        if (inner.isInteger() && value.tag() == Int64Tag)
            return QVariant::fromValue(static_cast<qint64>(inner.toInteger()));
        throw ConversionError(QStringLiteral("Unknown CBOR tag %1 in a variant").arg(quint64(value.tag())));
    }
    default:
        throw ConversionError(QStringLiteral("Unsupported CBOR value of type %1 in a variant").arg(int(value.type())));
    }
}

} // namespace quenza::variant
