/*
 * Fills contracts from a QXmlStreamReader by pulling tokens and matching child elements to member
 * rows. readObject hands a matched element to the member's readFrom, whose codec calls back into
 * the read method for its type; nested contracts return to readObject through readContract. Every
 * token is taken through next(), which keeps m_scopes in step with the open elements. A read
 * method starts on the element's start tag and returns once its end tag is consumed, which lets
 * the calling loop go on with the next sibling.
 */
#include "platform/soap/ContractReader.h"

#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/soap/ContractWriter.h"
#include "platform/soap/TypeRegistry.h"
#include "platform/soap/XmlNames.h"

#include <QXmlStreamReader>

namespace quenza::soap {

namespace {
QString memberContext(const MemberInfo &member) {
    return QStringLiteral("element %1").arg(member.element);
}
} // namespace

// Whitespace is dropped first because the strict decoding option would reject wrapped lines. A
// character outside Latin-1 becomes a zero byte, which that option rejects too; empty text gives
// an empty array.
QByteArray decodeBase64(QStringView text) {
    QByteArray compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (!c.isSpace())
            compact.append(c.toLatin1());
    }
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw Error(QStringLiteral("The text is not base64"));
    return decoded.decoded;
}

ContractReader::ContractReader(QXmlStreamReader &xml)
    : m_xml(xml) {}

// The position is where the reader stands now, so an error about a value's text points just past
// the element that held it.
void ContractReader::fail(const QString &what) const {
    throw Error(QStringLiteral("Bad SOAP message at line %1, column %2: %3")
                    .arg(m_xml.lineNumber())
                    .arg(m_xml.columnNumber())
                    .arg(what));
}

// Pushes one scope per start element, even one that declares nothing, so that each end element
// pops exactly its own. The empty check covers end tags of elements opened before this reader took
// over.
int ContractReader::next() {
    const auto token = m_xml.readNext();
    if (m_xml.hasError())
        fail(m_xml.errorString());
    if (token == QXmlStreamReader::StartElement)
        m_scopes.append(m_xml.namespaceDeclarations());
    else if (token == QXmlStreamReader::EndElement && !m_scopes.isEmpty())
        m_scopes.removeLast();
    return token;
}

// The previous child must have been consumed to its end. Otherwise its children would be returned
// as siblings, or its end tag would be taken for the parent's.
bool ContractReader::readNextStartElement() {
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::StartElement:
            return true;
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::EndDocument:
            return false;
        case QXmlStreamReader::Characters:
            if (!m_xml.isWhitespace())
                fail(QStringLiteral("unexpected text \"%1\"").arg(m_xml.text()));
            break;
        default:
            break;
        }
    }
}

// Depth starts at 1 for the start tag already read: for `a` holding an empty `b` it runs 1, 2, 1,
// 0 and stops on the end of `a`.
void ContractReader::skipCurrentElement() {
    int depth = 1;
    while (depth > 0) {
        const int token = next();
        if (token == QXmlStreamReader::StartElement)
            ++depth;
        else if (token == QXmlStreamReader::EndElement)
            --depth;
        else if (token == QXmlStreamReader::EndDocument)
            fail(QStringLiteral("the document ends inside an element"));
    }
}

// Text can arrive in several tokens, for example around a comment, so the pieces are joined until
// the end tag. fail() does not return, so its cases do not fall through.
QString ContractReader::readElementText() {
    QString text;
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            text += m_xml.text();
            break;
        case QXmlStreamReader::EndElement:
            return text;
        case QXmlStreamReader::StartElement:
            fail(QStringLiteral("unexpected element %1 inside a simple value").arg(m_xml.name()));
        case QXmlStreamReader::EndDocument:
            fail(QStringLiteral("the document ends inside an element"));
        default:
            break;
        }
    }
}

// Ask this while the reader is still on the start tag, before any call that moves it. A missing
// attribute counts as not nil.
bool ContractReader::isNil() const {
    const QStringView nil = m_xml.attributes().value(ns::schemaInstance, QStringLiteral("nil"));
    return nil == u"true" || nil == u"1";
}

QString ContractReader::resolvePrefix(QStringView prefix) const {
    if (prefix == u"xml")
        return QStringLiteral("http://www.w3.org/XML/1998/namespace");
    // Innermost scope first, so a prefix declared again on an inner element hides the outer
    // declaration.
    for (auto scope = m_scopes.crbegin(); scope != m_scopes.crend(); ++scope) {
        for (const QXmlStreamNamespaceDeclaration &declaration : *scope) {
            if (declaration.prefix() == prefix)
                return declaration.namespaceUri().toString();
        }
    }
    // No default namespace in scope is legal and means no namespace, unlike an undeclared named
    // prefix.
    if (prefix.isEmpty())
        return {};
    fail(QStringLiteral("the prefix %1 is not declared").arg(prefix));
}

void ContractReader::readObject(DataContract &object) {
    const ContractType &type = object.contractType();
    // Members are matched against the namespace of the type being read; the outer type's namespace
    // comes back at the end for its remaining members.
    const QString outer =
        std::exchange(m_ownerNamespace, TypeRegistry::instance().require(type.className).xmlNamespace);
    while (readNextStartElement()) {
        const MemberInfo *found = nullptr;
        for (const MemberInfo &info : type.members) {
            // Uses the writer's own namespace rule, so both directions agree on where a member
            // lives. A repeated element replaces the earlier value, and an absent one leaves its
            // member unassigned.
            if (m_xml.name() == info.element &&
                m_xml.namespaceUri() == ContractWriter::elementNamespace(info, m_ownerNamespace)) {
                found = &info;
                break;
            }
        }
        if (!found) {
            skipCurrentElement();
            continue;
        }
        try {
            found->of(object).readFrom(*this, *found);
        } catch (const Error &error) {
            // Each nesting level puts its type and element in front, so the final message reads as
            // a path from the outer object to the failing member.
            throw Error(QStringLiteral("%1.%2: %3").arg(type.className, found->element, error.message()));
        }
    }
    m_ownerNamespace = outer;
}

// Nil and an element without text both give a null string.
QString ContractReader::readText(const MemberInfo &) {
    if (isNil()) {
        skipCurrentElement();
        return {};
    }
    return readElementText();
}

// Fails on empty text, which includes a nil element, and on values outside 32 bits such as
// 2147483648.
qint32 ContractReader::readInt(const MemberInfo &member) {
    const QString text = readElementText();
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok);
    if (!ok)
        fail(QStringLiteral("%1: \"%2\" is not an int").arg(memberContext(member), text));
    return value;
}

qint64 ContractReader::readLong(const MemberInfo &member) {
    const QString text = readElementText();
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        fail(QStringLiteral("%1: \"%2\" is not a long").arg(memberContext(member), text));
    return value;
}

// Text without an offset or Z is taken as local time.
QDateTime ContractReader::readDateTime(const MemberInfo &member) {
    const QString text = readElementText().trimmed();
    const QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid())
        fail(QStringLiteral("%1: \"%2\" is not a dateTime").arg(memberContext(member), text));
    return value;
}

// Only trims the name; the enumeration codec looks it up with enumValue, which raises on an
// unknown one.
QString ContractReader::readEnum(const MemberInfo &) {
    return readElementText().trimmed();
}

QByteArray ContractReader::readBytes(const MemberInfo &member) {
    if (isNil()) {
        skipCurrentElement();
        return {};
    }
    try {
        return decodeBase64(readElementText());
    } catch (const Error &error) {
        // decodeBase64 knows neither element nor position, so both are added here.
        fail(QStringLiteral("%1: %2").arg(memberContext(member), error.message()));
    }
}

QVariant ContractReader::readAny(const MemberInfo &) {
    return readVariant();
}

// A nil array and an empty one both give an empty list.
QVariantList ContractReader::readArray(const MemberInfo &) {
    if (isNil()) {
        skipCurrentElement();
        return {};
    }
    return readItems();
}

// Item element names are not checked: whatever a child is called, it becomes one item.
QVariantList ContractReader::readItems() {
    QVariantList items;
    while (readNextStartElement())
        items.append(readVariant());
    return items;
}

QVariant ContractReader::readVariant() {
    if (isNil()) {
        skipCurrentElement();
        return variant::null();
    }
    // A copy: the attributes the view would point into go away as soon as the reader moves on.
    const QString typeName = m_xml.attributes().value(ns::schemaInstance, QStringLiteral("type")).toString();
    // Without a type the text is kept as a string, untrimmed.
    if (typeName.isEmpty())
        return readElementText();
    const qsizetype colon = typeName.indexOf(u':');
    // Resolved before the text is read, because the element's end drops the scope that may declare
    // the prefix. For `xs:int` the colon is at 2, giving prefix `xs` and local name `int`; without
    // a colon the default namespace applies.
    const QString typeNamespace = resolvePrefix(colon < 0 ? QStringView() : QStringView(typeName).left(colon));
    const QString local = colon < 0 ? typeName : typeName.mid(colon + 1);
    if (local == u"ArrayOfanyType" && typeNamespace == ns::serializationArrays)
        return readItems();
    if (typeNamespace != ns::schema)
        fail(QStringLiteral("the value type %1 is not supported").arg(typeName));

    const QString text = readElementText();
    bool ok = true;
    QVariant value;
    if (local == u"string" || local == u"anyURI") {
        value = text;
    } else if (local == u"boolean") {
        ok = text == u"true" || text == u"false" || text == u"1" || text == u"0";
        value = text == u"true" || text == u"1";
    } else if (local == u"short") {
        // The cast and fromValue keep the variant a Short, so writing it again yields `short` and
        // not `int`.
        value = QVariant::fromValue(static_cast<qint16>(text.toShort(&ok)));
    } else if (local == u"int") {
        value = text.toInt(&ok);
    } else if (local == u"long") {
        value = text.toLongLong(&ok);
    } else if (local == u"unsignedInt") {
        value = text.toUInt(&ok);
    } else if (local == u"unsignedLong") {
        value = text.toULongLong(&ok);
    } else if (local == u"double" || local == u"float" || local == u"decimal") {
        // All three become a double, so a float or decimal is written back as `double`.
        value = text.toDouble(&ok);
    } else if (local == u"dateTime") {
        value = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
        ok = value.toDateTime().isValid();
    } else if (local == u"base64Binary") {
        try {
            value = decodeBase64(text);
        } catch (const Error &) {
            // Turned into a flag so that bad base64 gets the same message, with position and type,
            // as other bad values.
            ok = false;
        }
    } else {
        fail(QStringLiteral("the value type %1 is not supported").arg(typeName));
    }
    if (!ok)
        fail(QStringLiteral("\"%1\" is not a value of type %2").arg(text, typeName));
    return value;
}

// On false the codec discards the target and leaves the member a null pointer.
bool ContractReader::readContract(const MemberInfo &, DataContract &target) {
    if (isNil()) {
        skipCurrentElement();
        return false;
    }
    readObject(target);
    return true;
}

} // namespace quenza::soap
