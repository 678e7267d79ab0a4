#pragma once

#include "platform/soap/DataContract.h"

#include <QList>
#include <QString>
#include <QXmlStreamNamespaceDeclarations>

class QXmlStreamReader;

namespace quenza::soap {

// Reads data contracts from XML by their member tables, the counterpart of ContractWriter. Members
// are matched by element name and namespace in any order; unknown elements are skipped. It also
// offers the navigation the envelope reader needs, keeping the namespace prefixes in scope so that
// xsi:type values resolve whatever prefixes the peer chose. Every error raises quenza::Error with
// the position in the document.
class ContractReader final : public MemberReader {
public:
    explicit ContractReader(QXmlStreamReader &xml);

    // Moves to the next child start element of the current element; false at the current element's end.
    bool readNextStartElement();
    void skipCurrentElement();
    // The text of the current element, which must hold no child elements.
    QString readElementText();
    bool isNil() const;
    // Reads the current element's children into `object`, up to the element's end.
    void readObject(DataContract &object);

    QString readText(const MemberInfo &member) override;
    qint32 readInt(const MemberInfo &member) override;
    qint64 readLong(const MemberInfo &member) override;
    QDateTime readDateTime(const MemberInfo &member) override;
    QVariant readAny(const MemberInfo &member) override;
    QVariantList readArray(const MemberInfo &member) override;
    QByteArray readBytes(const MemberInfo &member) override;
    QString readEnum(const MemberInfo &member) override;
    bool readContract(const MemberInfo &member, DataContract &target) override;

    [[noreturn]] void fail(const QString &what) const;

private:
    int next();
    QString resolvePrefix(QStringView prefix) const;
    QVariant readVariant();
    QVariantList readItems();

    QXmlStreamReader &m_xml;
    QList<QXmlStreamNamespaceDeclarations> m_scopes;
    QString m_ownerNamespace;
};

// Base64 text to bytes, ignoring whitespace; raises quenza::Error on text that is no base64.
QByteArray decodeBase64(QStringView text);

} // namespace quenza::soap
