#pragma once

#include "platform/soap/DataContract.h"

#include <QString>

class QXmlStreamWriter;

namespace quenza::soap {

// Writes data contracts as XML by walking their member tables: only assigned members, in table
// order, each in the namespace its form gives; nil for a Null value or a missing nested object.
// Variants (anyType) carry an xsi:type naming their schema type; arrays hold their items as
// elements of the arrays namespace named by the member's item name.
class ContractWriter final : public MemberWriter {
public:
    explicit ContractWriter(QXmlStreamWriter &xml);

    // Writes `message` as the element of its own registered XML type (a literal message or body).
    void writeMessage(const DataContract &message);
    // Writes `object` as the element `element` of `elementNamespace` (empty: unqualified).
    void writeObject(const QString &elementNamespace, const QString &element, const DataContract &object);

    void writeText(const MemberInfo &member, const QString &value) override;
    void writeInt(const MemberInfo &member, qint32 value) override;
    void writeLong(const MemberInfo &member, qint64 value) override;
    void writeDateTime(const MemberInfo &member, const QDateTime &value) override;
    void writeAny(const MemberInfo &member, const QVariant &value) override;
    void writeArray(const MemberInfo &member, const QVariantList &value) override;
    void writeBytes(const MemberInfo &member, const QByteArray &value) override;
    void writeEnum(const MemberInfo &member, const QString &name) override;
    void writeContract(const MemberInfo &member, const DataContract *value) override;

    // The namespace a member element of a type in `ownerNamespace` is written in.
    static QString elementNamespace(const MemberInfo &member, const QString &ownerNamespace);

private:
    void startMember(const MemberInfo &member);
    void writeSimple(const MemberInfo &member, const QString &text);
    void writeNil();
    void writeVariantContent(const QVariant &value);
    void writeItems(const QString &itemName, const QVariantList &items);
    void startElement(const QString &elementNamespace, const QString &element);
    void endElement();

    QXmlStreamWriter &m_xml;
    QString m_ownerNamespace; // namespace of the type whose members are being written
    int m_depth = 0;
};

} // namespace quenza::soap
