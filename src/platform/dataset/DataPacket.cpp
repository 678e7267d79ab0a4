/*
 * Turns data packets, deltas, update error lists and parameter lists into a form that can travel,
 * and back. The first three become CBOR bytes; parameters become nested variant lists. Field
 * definitions go through one pair of helpers for packets and deltas alike, so both share the same
 * layout. Packet bytes are first tried against the exact layout toBytes() writes, with the rows
 * read straight from the buffer, and go to a value-by-value stream reader if that layout does not
 * match. Input that breaks the expected structure ends in a DatabaseError built by malformed().
 */
#include "platform/dataset/DataPacket.h"

#include "platform/Errors.h"
#include "platform/VariantCbor.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QCborValue>

#include <limits>
#include <optional>

namespace quenza::dataset {

namespace {

// Builds the exception and leaves the throw to the caller, so that every refusal is visible as an
// exit where it happens.
DatabaseError malformed(const QString &what) {
    return DatabaseError(QStringLiteral("Malformed %1").arg(what));
}

// A whole number that fits an int; anything else (a double such as 1e300 included) is malformed.
int intFrom(const QCborValue &value, const QString &what) {
    // The range is tested on the 64-bit value, before the cast: 2147483648 is refused here instead
    // of wrapping to a negative int.
    if (!value.isInteger() || value.toInteger() < std::numeric_limits<int>::min() ||
        value.toInteger() > std::numeric_limits<int>::max())
        throw malformed(what);
    return int(value.toInteger());
}

// Field types travel as their enumerator numbers, and the check takes String as the lowest and
// Boolean as the highest. A type numbered above Boolean is refused until this bound moves with it,
// and renumbering the enumerators changes the meaning of bytes already written.
FieldType fieldTypeFrom(qint64 code) {
    if (code < int(FieldType::String) || code > int(FieldType::Boolean))
        throw malformed(QStringLiteral("field type %1").arg(code));
    return FieldType(code);
}

// Each definition is an array read back by position: name, type, size, required, key.
// fieldsFromCbor() insists on exactly five elements, so the order and the count must change in
// both functions together.
QCborArray fieldsToCbor(const QList<FieldDef> &fields) {
    QCborArray array;
    for (const FieldDef &field : fields)
        array.append(QCborArray{field.name, int(field.type), field.size, field.required, field.key});
    return array;
}

QList<FieldDef> fieldsFromCbor(const QCborValue &value) {
    if (!value.isArray())
        throw malformed(QStringLiteral("field list"));
    QList<FieldDef> fields;
    for (const QCborValue &item : value.toArray()) {
        const QCborArray def = item.toArray();
        // An item that is no array has become an empty one by now and fails the size test. The two
        // flags are not tested: a value that is not a boolean reads as false.
        if (def.size() != 5 || !def.at(0).isString() || !def.at(1).isInteger())
            throw malformed(QStringLiteral("field definition"));
        fields.append({def.at(0).toString(), fieldTypeFrom(def.at(1).toInteger()),
                       intFrom(def.at(2), QStringLiteral("field size")), def.at(3).toBool(), def.at(4).toBool()});
    }
    return fields;
}

QCborValue rowToCbor(const QVariantList &row) {
    return variant::toCbor(row);
}

QVariantList rowFromCbor(const QCborValue &value) {
    if (!value.isArray())
        throw malformed(QStringLiteral("row"));
    return variant::fromCbor(value).toList();
}

// Wherever a packet handed over in process meets code that wants bytes, it turns into them.
[[maybe_unused]] const bool packetConvertsToBytes = QMetaType::registerConverter<DataPacket, QByteArray>(&DataPacket::toBytes);

// Reads the whole input into a CBOR tree, which suits deltas; packets avoid this because of their
// many rows. The error is tested before the value is looked at.
QCborMap parse(const QByteArray &bytes, const QString &what) {
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !value.isMap())
        throw malformed(what);
    return value.toMap();
}

} // namespace

// The text is not always the enumerator's own name: FixedString gives "FixedChar". A number
// outside the enumeration gives a null string.
QString fieldTypeName(FieldType type) {
    switch (type) {
    case FieldType::String:
        return QStringLiteral("String");
    case FieldType::FixedString:
        return QStringLiteral("FixedChar");
    case FieldType::SmallInt:
        return QStringLiteral("SmallInt");
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::LargeInt:
        return QStringLiteral("LargeInt");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::DateTime:
        return QStringLiteral("DateTime");
    case FieldType::Memo:
        return QStringLiteral("Memo");
    case FieldType::Blob:
        return QStringLiteral("Blob");
    case FieldType::Boolean:
        return QStringLiteral("Boolean");
    }
    return {};
}

// A packet holds one value per field and row: it is written and read as a stream, without a
// CBOR tree in between. The bytes are those of the map {"fields": [...], "rows": [[...], ...]}.
QByteArray DataPacket::toBytes() const {
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    writer.startMap(2);
    writer.append(QLatin1StringView("fields"));
    QCborValue(fieldsToCbor(fields)).toCbor(writer);
    writer.append(QLatin1StringView("rows"));
    writer.startArray(quint64(rows.size()));
    // Without rows the writer can close both containers itself. Once rows are appended behind its
    // back, as below, its element count no longer matches the bytes, so it must not be used again.
    if (rows.isEmpty()) {
        writer.endArray();
        writer.endMap();
        return bytes;
    }
    // The writer has written the array's head: the rows follow it straight into the bytes, and
    // with them the packet is complete (a definite-length map and array end without a byte).
    bytes.reserve(bytes.size() + rows.size() * (1 + fields.size() * 16));
    for (const QVariantList &row : rows)
        variant::appendCbor(bytes, QVariant(row));
    return bytes;
}

namespace {

// The packet as our writer lays it out, {"fields": [...], "rows": [...]} and nothing after, read
// with the rows straight from the bytes; nothing when the bytes are laid out otherwise or broken,
// which the stream reader then reads (or refuses) value by value.
std::optional<DataPacket> readCommonLayout(const QByteArray &bytes) {
    QCborStreamReader reader(bytes);
    // A map of unknown length, or with a number of members other than two, is left to the stream
    // reader.
    if (!reader.isMap() || !reader.isLengthKnown() || reader.length() != 2 || !reader.enterContainer())
        return std::nullopt;
    const auto readValue = [&]() -> std::optional<QCborValue> {
        QCborValue value = QCborValue::fromCbor(reader);
        if (reader.lastError() != QCborError::NoError)
            return std::nullopt;
        return value;
    };
    // The keys must come in the order toBytes() writes them. A map with "rows" first is still a
    // valid packet, but takes the slower path.
    const std::optional<QCborValue> fieldsKey = readValue();
    if (!fieldsKey || *fieldsKey != QCborValue(QLatin1StringView("fields")))
        return std::nullopt;
    const std::optional<QCborValue> fields = readValue();
    if (!fields)
        return std::nullopt;
    const std::optional<QCborValue> rowsKey = readValue();
    if (!rowsKey || *rowsKey != QCborValue(QLatin1StringView("rows")) || !reader.isArray())
        return std::nullopt;
    DataPacket packet;
    // From here a bad field list throws at once instead of falling back, since the slower path
    // would put the same list through the same check.
    packet.fields = fieldsFromCbor(*fields);
    // The reader stands on the head of the rows array without having entered it, so this is the
    // position where reading straight from the bytes has to begin.
    qsizetype offset = reader.currentOffset();
    QVariant rows;
    // Reading moves the offset past the rows, and it must land exactly on the end: in a packet of
    // 500 bytes, on 500. Anything left over means a different layout.
    if (!variant::readCbor(QByteArrayView(bytes), offset, rows) || offset != bytes.size())
        return std::nullopt;
    const QVariantList list = rows.toList();
    packet.rows.reserve(list.size());
    for (const QVariant &row : list) {
        if (row.typeId() != QMetaType::QVariantList)
            throw malformed(QStringLiteral("row"));
        packet.rows.append(row.toList());
    }
    return packet;
}

// Every row holds one value per field.
void requireWholeRows(const DataPacket &packet) {
    // With three fields, a row of two or four values is refused. A packet without rows passes
    // whatever its fields are.
    for (const QVariantList &row : packet.rows) {
        if (row.size() != packet.fields.size())
            throw malformed(QStringLiteral("data packet row"));
    }
}

} // namespace

DataPacket DataPacket::fromBytes(const QByteArray &bytes) {
    if (std::optional<DataPacket> packet = readCommonLayout(bytes)) {
        requireWholeRows(*packet);
        return std::move(*packet);
    }
    // Starts again from the first byte; nothing the first attempt read is kept.
    QCborStreamReader reader(bytes);
    DataPacket packet;
    bool hasFields = false;
    const auto readRows = [&] {
        if (!reader.isArray() || !reader.enterContainer())
            throw malformed(QStringLiteral("data packet rows"));
        // The error is part of the condition so that broken bytes end the loop; leaveContainer()
        // then fails and the packet is refused.
        while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
            if (!reader.isArray())
                throw malformed(QStringLiteral("row"));
            packet.rows.append(variant::readCbor(reader).toList());
        }
        if (!reader.leaveContainer())
            throw malformed(QStringLiteral("data packet rows"));
    };
    try {
        if (!reader.isMap() || !reader.enterContainer())
            throw malformed(QStringLiteral("data packet"));
        // A value read from broken bytes must not be looked at (Qt crashes comparing it): the
        // reader's error is checked after every read.
        const auto readValue = [&] {
            QCborValue value = QCborValue::fromCbor(reader);
            if (reader.lastError() != QCborError::NoError)
                throw malformed(QStringLiteral("data packet"));
            return value;
        };
        // Members may come in any order. A repeated "fields" replaces the earlier list, while a
        // repeated "rows" adds to the rows already read.
        while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
            const QCborValue key = readValue();
            if (key == QCborValue(QLatin1StringView("fields"))) {
                packet.fields = fieldsFromCbor(readValue());
                hasFields = true;
            } else if (key == QCborValue(QLatin1StringView("rows"))) {
                readRows();
            } else {
                readValue(); // a member this version does not know
            }
        }
        if (reader.lastError() != QCborError::NoError || !reader.leaveContainer())
            throw malformed(QStringLiteral("data packet"));
    } catch (const ConversionError &) {
        // Bytes cut short or broken inside a row are a malformed packet, not a bad value.
        if (reader.lastError() != QCborError::NoError)
            throw malformed(QStringLiteral("data packet"));
        throw;
    }
    // The flag tells an absent field list from an empty one. Rows are optional: a packet with
    // fields alone reads as one without rows.
    if (!hasFields)
        throw malformed(QStringLiteral("field list"));
    // The widths can be checked only now, because the rows may have come before the fields.
    requireWholeRows(packet);
    return packet;
}

// Nothing is encoded here: a receiver in the same process can take the packet out as it is,
// through fromVariant().
QVariant DataPacket::toVariant() const {
    return QVariant::fromValue(*this);
}

DataPacket DataPacket::fromVariant(const QVariant &answer) {
    if (answer.metaType() == QMetaType::fromType<DataPacket>())
        return answer.value<DataPacket>();
    if (answer.typeId() == QMetaType::QByteArray)
        return fromBytes(answer.toByteArray());
    // An invalid variant ends here too, with an empty kind in the message.
    throw malformed(QStringLiteral("data packet (a value of kind %1)").arg(QString::fromLatin1(answer.typeName())));
}

// Moves a held packet out, so that its rows do not stay shared with the variant and can be taken
// over without a copy. Other contents gain nothing from moving and go to the const overload, which
// decodes or refuses them.
DataPacket DataPacket::fromVariant(QVariant &&answer) {
    if (answer.metaType() != QMetaType::fromType<DataPacket>())
        return fromVariant(std::as_const(answer));
    // data() copies the packet first when the variant is shared, so the caller's copy stays whole.
    DataPacket packet = std::move(*static_cast<DataPacket *>(answer.data()));
    // Clears the variant so that nobody finds the emptied packet in it.
    answer = QVariant();
    return packet;
}

QByteArray Delta::toBytes() const {
    QCborArray recordArray;
    for (const DeltaRecord &record : records)
        recordArray.append(QCborArray{int(record.kind), rowToCbor(record.oldValues), rowToCbor(record.newValues)});
    return QCborMap{{QStringLiteral("fields"), fieldsToCbor(fields)}, {QStringLiteral("records"), recordArray}}
        .toCborValue()
        .toCbor();
}

// The field list is required, whereas an absent "records" member reads as an empty array and gives
// a delta without changes.
Delta Delta::fromBytes(const QByteArray &bytes) {
    const QCborMap map = parse(bytes, QStringLiteral("delta"));
    Delta delta;
    delta.fields = fieldsFromCbor(map.value(QStringLiteral("fields")));
    for (const QCborValue &item : map.value(QStringLiteral("records")).toArray()) {
        const QCborArray record = item.toArray();
        // The kind is checked before the cast, with Delete taken as the highest number of
        // UpdateKind.
        if (record.size() != 3 || !record.at(0).isInteger() || record.at(0).toInteger() < 0 ||
            record.at(0).toInteger() > int(UpdateKind::Delete))
            throw malformed(QStringLiteral("delta record"));
        delta.records.append(
            {UpdateKind(record.at(0).toInteger()), rowFromCbor(record.at(1)), rowFromCbor(record.at(2))});
    }
    return delta;
}

QByteArray updateErrorsToBytes(const QList<UpdateError> &errors) {
    QCborArray array;
    for (const UpdateError &error : errors)
        array.append(QCborArray{error.recordIndex, error.message, error.errorCode});
    return QCborValue(array).toCbor();
}

QList<UpdateError> updateErrorsFromBytes(const QByteArray &bytes) {
    QList<UpdateError> errors;
    // No bytes at all count as no errors. The parser would report them as a broken input, although
    // an empty list written by updateErrorsToBytes() is itself one byte long.
    if (bytes.isEmpty())
        return errors;
    QCborParserError parseError;
    const QCborValue value = QCborValue::fromCbor(bytes, &parseError);
    if (parseError.error != QCborError::NoError || !value.isArray())
        throw malformed(QStringLiteral("update error list"));
    for (const QCborValue &item : value.toArray()) {
        const QCborArray error = item.toArray();
        if (error.size() != 3)
            throw malformed(QStringLiteral("update error"));
        errors.append({intFrom(error.at(0), QStringLiteral("update error")), error.at(1).toString(),
                       intFrom(error.at(2), QStringLiteral("update error"))});
    }
    return errors;
}

QVariant paramsToVariant(const QList<Param> &params) {
    QVariantList list;
    for (const Param &param : params)
        list.append(QVariant(QVariantList{param.name, param.value, int(param.type), int(param.direction)}));
    return list;
}

QList<Param> paramsFromVariant(const QVariant &value) {
    QList<Param> params;
    // An invalid or null variant stands for no parameters; any other value that is not a list is
    // refused.
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return params;
    if (value.typeId() != QMetaType::QVariantList)
        throw malformed(QStringLiteral("parameter list"));
    for (const QVariant &item : value.toList()) {
        const QVariantList param = item.toList();
        // An item that does not convert to a list comes out empty and fails the size test. The
        // positions match those in paramsToVariant(): name, value, type, direction.
        if (param.size() != 4 || param.at(0).typeId() != QMetaType::QString)
            throw malformed(QStringLiteral("parameter"));
        const int direction = param.at(3).toInt();
        if (direction < int(ParamDirection::Input) || direction > int(ParamDirection::InputOutput))
            throw malformed(QStringLiteral("parameter direction"));
        params.append(
            {param.at(0).toString(), param.at(1), fieldTypeFrom(param.at(2).toInt()), ParamDirection(direction)});
    }
    return params;
}

} // namespace quenza::dataset
