/*
 * Serialises a dataset to XML in memory and, on request, saves the result to a file. The chosen
 * fields drive both halves of the document: first their descriptions under METADATA, then their
 * values under ROWDATA. Row values come from the dataset's packet, whose columns are matched to
 * the fields by name before any row is written. Attribute names in the rows are the field names
 * announced as attrname, so both halves must use the same field list.
 */
#include "platform/dataset/XmlDataPacket.h"

#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/dataset/ClientDataSet.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

namespace quenza::dataset {

namespace {

struct XmlType {
    const char *fieldType;
    const char *subType; // nullptr when none
};

XmlType xmlTypeOf(FieldType type) {
    switch (type) {
    case FieldType::String:
        return {"string.uni", nullptr};
    case FieldType::FixedString:
        return {"string.uni", "FixedChar"};
    case FieldType::SmallInt:
        return {"i2", nullptr};
    case FieldType::Integer:
        return {"i4", nullptr};
    case FieldType::LargeInt:
        return {"i8", nullptr};
    case FieldType::Float:
        return {"r8", nullptr};
    case FieldType::DateTime:
        return {"dateTime", nullptr};
    case FieldType::Memo:
        return {"bin.hex", "WideText"};
    case FieldType::Blob:
        return {"bin.hex", "Binary"};
    case FieldType::Boolean:
        return {"boolean", nullptr};
    }
    // Reached only by a value outside the cases above, which is then described as plain text.
    return {"string.uni", nullptr};
}

// Values as the format writes them: dates as yyyymmddThh:nn:sssss (milliseconds without a point),
// booleans as TRUE/FALSE, binary as base64, numbers in the C locale.
QString xmlValue(const Field &field, const QVariant &value) {
    switch (field.dataType()) {
    case FieldType::DateTime: {
        const QDateTime when = field.coerce(value).toDateTime();
        // The milliseconds are padded to three digits and follow the seconds directly: 14:30:05
        // and 7 ms give "T14:30:05007". Without the padding, 7 ms and 700 ms could not be told
        // apart by position.
        return when.toString(QStringLiteral("yyyyMMdd'T'hh:mm:ss")) +
               QString::number(when.time().msec()).rightJustified(3, QLatin1Char('0'));
    }
    case FieldType::Boolean:
        return variant::toBoolean(value) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case FieldType::Blob:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case FieldType::Float:
        // Seventeen significant digits bring back the same double when read; 0.1 is written as
        // 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return variant::toText(value);
    }
}

} // namespace

QByteArray toXmlDataPacket(const ClientDataSet &dataSet, const FieldFilter &accept) {
    // Borrowed pointers into the dataset, in the order in which the fields and their values are
    // written.
    std::vector<const Field *> fields;
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const Field &field = dataSet.field(i);
        // A given filter replaces the default test entirely, so it can also let in fields that are
        // not data fields.
        if (accept ? accept(field) : field.kind() == FieldKind::Data)
            fields.push_back(&field);
    }
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("DATAPACKET"));
    xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    xml.writeStartElement(QStringLiteral("METADATA"));
    xml.writeStartElement(QStringLiteral("FIELDS"));
    for (const Field *field : fields) {
        const XmlType type = xmlTypeOf(field->dataType());
        // The writer leaves an empty element open for attributes until the next element starts or
        // ends, so it needs no writeEndElement(), and its attributes must follow at once.
        xml.writeEmptyElement(QStringLiteral("FIELD"));
        xml.writeAttribute(QStringLiteral("attrname"), field->fieldName());
        xml.writeAttribute(QStringLiteral("fieldtype"), QString::fromLatin1(type.fieldType));
        if (type.subType)
            xml.writeAttribute(QStringLiteral("SUBTYPE"), QString::fromLatin1(type.subType));
        if (field->dataType() == FieldType::String || field->dataType() == FieldType::FixedString)
            xml.writeAttribute(QStringLiteral("WIDTH"), QString::number(field->size()));
        if (field->required())
            xml.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
    }
    xml.writeEndElement(); // FIELDS
    xml.writeEmptyElement(QStringLiteral("PARAMS"));
    xml.writeEndElement(); // METADATA
    xml.writeStartElement(QStringLiteral("ROWDATA"));
    const DataPacket rows = dataSet.toPacket();
    // The packet holds the data fields only; a calculated or lookup field has no column to write.
    std::vector<qsizetype> columns;
    // Looked up once here instead of for each row. columns runs parallel to fields, with -1 for a
    // field that the packet lacks; such a field still has its FIELD entry but no values.
    for (const Field *field : fields) {
        qsizetype column = -1;
        for (qsizetype c = 0; c < rows.fields.size(); ++c)
            if (rows.fields[c].name == field->fieldName())
                column = c;
        columns.push_back(column);
    }
    for (const QVariantList &row : rows.rows) {
        xml.writeEmptyElement(QStringLiteral("ROW"));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (columns[i] < 0)
                continue;
            const QVariant value = row.at(columns[i]);
            // A null is expressed by leaving the attribute out, so a record holding only nulls
            // becomes a bare ROW element.
            if (!variant::isEmpty(value))
                xml.writeAttribute(fields[i]->fieldName(), xmlValue(*fields[i], value));
        }
    }
    xml.writeEndElement(); // ROWDATA
    xml.writeEndElement(); // DATAPACKET
    xml.writeEndDocument();
    return bytes;
}

void saveToXmlFile(const ClientDataSet &dataSet, const QString &fileName, const FieldFilter &accept) {
    QSaveFile file(fileName);
    // The steps run in order and stop at the first failure. QSaveFile writes to a temporary file
    // and replaces the target only in commit(), so a failed write, or an exception while the
    // packet is built, leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(toXmlDataPacket(dataSet, accept)) < 0 || !file.commit())
        throw OSError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()), 0);
}

} // namespace quenza::dataset
