/*
 * Serialises contracts through a QXmlStreamWriter. writeObject opens an element and walks the
 * member table; a member's writeTo calls back into the write method for its type, which opens,
 * fills and closes the member's element, and nested contracts come back to writeObject. Elements
 * go through startElement and endElement, whose calls must pair up because m_depth decides where
 * the namespaces are declared. m_ownerNamespace follows the object being written and is put back
 * after a nested one.
 */
#include "platform/soap/ContractWriter.h"

#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/soap/TypeRegistry.h"
#include "platform/soap/XmlNames.h"

#include <QLocale>
#include <QMetaType>
#include <QXmlStreamWriter>

namespace quenza::soap {

namespace {
// Prefixes the writer declares on its outermost element, so xsi:type values can name them.
const QString schemaPrefix = QStringLiteral("xs");
// Must be the prefix declared in startElement: it is also put into xsi:type as plain attribute
// text, which the XML writer does not adjust.
const QString arraysPrefix = QStringLiteral("a");
// Both the registry key and the local name in xsi:type, where ContractReader compares against the
// same name.
const QString arrayOfAnyType = QStringLiteral("ArrayOfanyType");

// Looked up for every outermost element, so the array type has to be registered even for messages
// without arrays.
QString arraysNamespace() {
    return TypeRegistry::instance().require(arrayOfAnyType).xmlNamespace;
}

// Goes by the stored type, not by what the variant could convert to. Each name returned here is
// one that readVariant accepts; lists are handled before this is called.
QString schemaTypeOf(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return QStringLiteral("string");
    case QMetaType::Bool:
        return QStringLiteral("boolean");
    case QMetaType::Short:
        return QStringLiteral("short");
    case QMetaType::Int:
        return QStringLiteral("int");
    case QMetaType::LongLong:
        return QStringLiteral("long");
    case QMetaType::UInt:
        return QStringLiteral("unsignedInt");
    case QMetaType::ULongLong:
        return QStringLiteral("unsignedLong");
    case QMetaType::Double:
        return QStringLiteral("double");
    case QMetaType::Float:
        return QStringLiteral("float");
    case QMetaType::QDateTime:
        return QStringLiteral("dateTime");
    case QMetaType::QByteArray:
        return QStringLiteral("base64Binary");
    default:
        throw ConversionError(QStringLiteral("A value of kind %1 cannot be written as anyType")
                                  .arg(QString::fromLatin1(value.typeName())));
    }
}

// An invalid value would format as empty text, which readDateTime rejects, so it is stopped here.
// UTC values end in Z, local times carry no offset.
QString dateTimeText(const QDateTime &value) {
    if (!value.isValid())
        throw ConversionError(QStringLiteral("An invalid date and time cannot be written as dateTime"));
    return value.toString(Qt::ISODateWithMs);
}
} // namespace

ContractWriter::ContractWriter(QXmlStreamWriter &xml)
    : m_xml(xml) {}

// ContractReader matches elements with this same function, so a change affects both directions.
// The MemberType form needs a nested contract member, since member() sets memberType for no other
// kind.
QString ContractWriter::elementNamespace(const MemberInfo &member, const QString &ownerNamespace) {
    switch (member.form) {
    case ElementForm::Owner:
        return ownerNamespace;
    case ElementForm::Unqualified:
        return {};
    case ElementForm::MemberType:
        return TypeRegistry::instance().require(member.memberType()->className).xmlNamespace;
    }
    return ownerNamespace;
}

void ContractWriter::startElement(const QString &elementNamespace, const QString &element) {
    if (elementNamespace.isEmpty())
        m_xml.writeStartElement(element);
    else
        m_xml.writeStartElement(elementNamespace, element);
    // The declarations follow the start tag because they attach to the element just opened. The
    // count goes from 0 to 1 on the outermost element, so its descendants declare nothing;
    // elements written directly to m_xml are not counted.
    if (m_depth++ == 0) {
        m_xml.writeNamespace(ns::schemaInstance, QStringLiteral("i"));
        m_xml.writeNamespace(ns::schema, schemaPrefix);
        m_xml.writeNamespace(arraysNamespace(), arraysPrefix);
    }
}

void ContractWriter::endElement() {
    m_xml.writeEndElement();
    --m_depth;
}

void ContractWriter::writeMessage(const DataContract &message) {
    const TypeInfo type = TypeRegistry::instance().require(message.contractType().className);
    writeObject(type.xmlNamespace, type.xmlName, message);
}

void ContractWriter::writeObject(const QString &elementNamespace, const QString &element, const DataContract &object) {
    const ContractType &type = object.contractType();
    startElement(elementNamespace, element);
    // Nested objects swap in their own type's namespace; restoring it below keeps the outer
    // object's later members in theirs.
    const QString outer =
        std::exchange(m_ownerNamespace, TypeRegistry::instance().require(type.className).xmlNamespace);
    for (const MemberInfo &info : type.members) {
        const MemberBase &value = info.of(object);
        // An unassigned member leaves no element at all, which differs from an assigned null that
        // is written as nil.
        if (!value.isAssigned())
            continue;
        try {
            value.writeTo(*this, info);
        } catch (const Error &error) {
            // Adds type and element at each level, so a nested failure reads as a path.
            throw ConversionError(QStringLiteral("%1.%2: %3").arg(type.className, info.element, error.message()));
        }
    }
    m_ownerNamespace = outer;
    endElement();
}

void ContractWriter::startMember(const MemberInfo &member) {
    startElement(elementNamespace(member, m_ownerNamespace), member.element);
}

void ContractWriter::writeSimple(const MemberInfo &member, const QString &text) {
    startMember(member);
    m_xml.writeCharacters(text);
    endElement();
}

// Call it right after the start tag and before any content, while attributes can still be added.
void ContractWriter::writeNil() {
    m_xml.writeAttribute(ns::schemaInstance, QStringLiteral("nil"), QStringLiteral("true"));
}

// A null string becomes an empty element, whether or not the member is nillable.
void ContractWriter::writeText(const MemberInfo &member, const QString &value) {
    writeSimple(member, value);
}

// QString::number ignores the locale, so no group separators appear.
void ContractWriter::writeInt(const MemberInfo &member, qint32 value) {
    writeSimple(member, QString::number(value));
}

void ContractWriter::writeLong(const MemberInfo &member, qint64 value) {
    writeSimple(member, QString::number(value));
}

void ContractWriter::writeDateTime(const MemberInfo &member, const QDateTime &value) {
    writeSimple(member, dateTimeText(value));
}

void ContractWriter::writeEnum(const MemberInfo &member, const QString &name) {
    writeSimple(member, name);
}

void ContractWriter::writeBytes(const MemberInfo &member, const QByteArray &value) {
    startMember(member);
    // Null and empty differ here: a null array in a nillable member is nil, while an empty one, or
    // a null one in another member, is an element without text.
    if (value.isNull() && member.nillable)
        writeNil();
    else
        m_xml.writeCharacters(QString::fromLatin1(value.toBase64()));
    endElement();
}

// Nil here depends on the value alone; the member's nillable flag is not consulted.
void ContractWriter::writeAny(const MemberInfo &member, const QVariant &value) {
    startMember(member);
    writeVariantContent(value);
    endElement();
}

// An empty list gives an element without items, not nil. The array element itself gets no
// xsi:type, unlike a list held inside a variant.
void ContractWriter::writeArray(const MemberInfo &member, const QVariantList &value) {
    startMember(member);
    writeItems(member.arrayItemName, value);
    endElement();
}

void ContractWriter::writeItems(const QString &itemName, const QVariantList &items) {
    const QString itemNamespace = arraysNamespace();
    for (const QVariant &item : items) {
        startElement(itemNamespace, itemName);
        writeVariantContent(item);
        endElement();
    }
}

// Needs a freshly opened element, as each branch adds an attribute before any content. Empties and
// lists are taken first because schemaTypeOf raises on a list; a list's items come back here, so
// lists may nest.
void ContractWriter::writeVariantContent(const QVariant &value) {
    if (variant::isEmpty(value)) {
        writeNil();
        return;
    }
    if (variant::isArray(value)) {
        m_xml.writeAttribute(ns::schemaInstance, QStringLiteral("type"), arraysPrefix + u':' + arrayOfAnyType);
        writeItems(QStringLiteral("anyType"), value.toList());
        return;
    }
    m_xml.writeAttribute(ns::schemaInstance, QStringLiteral("type"), schemaPrefix + u':' + schemaTypeOf(value));
    switch (value.typeId()) {
    case QMetaType::Bool:
        m_xml.writeCharacters(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case QMetaType::QDateTime:
        m_xml.writeCharacters(dateTimeText(value.toDateTime()));
        break;
    case QMetaType::QByteArray:
        m_xml.writeCharacters(QString::fromLatin1(value.toByteArray().toBase64()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // Writes the fewest digits that read back as the same double, so 0.1 stays `0.1`. A float
        // is widened to double first.
        m_xml.writeCharacters(QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
        break;
    default:
        m_xml.writeCharacters(value.toString());
    }
}

void ContractWriter::writeContract(const MemberInfo &member, const DataContract *value) {
    if (value) {
        writeObject(elementNamespace(member, m_ownerNamespace), member.element, *value);
        return;
    }
    // Raised before the element is opened; the message names no member because writeObject adds
    // type and element.
    if (!member.nillable)
        throw ConversionError(QStringLiteral("no object was given and the member is not nillable"));
    startMember(member);
    writeNil();
    endElement();
}

} // namespace quenza::soap
