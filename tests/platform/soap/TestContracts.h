#pragma once

#include "platform/soap/DataContract.h"

#include <memory>

// A small contract family that exercises every kind of member the codec supports.
namespace soaptest {

using quenza::soap::Member;

inline const QString serviceNs = QStringLiteral("urn:test:service");
inline const QString typesNs = QStringLiteral("urn:test:types");

enum class Colour { Red, Green, Blue };
QStringList soapEnumNames(Colour);

class Inner final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(Inner)
public:
    Member<qint32> Code;
    Member<QString> Text;
};

// A message of the service namespace with one member of each kind.
class Everything final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(Everything)
public:
    Member<QString> Text;
    Member<qint32> Int;
    Member<qint64> Long;
    Member<QDateTime> When;
    Member<QVariant> Any;
    Member<QVariantList> Items;
    Member<QByteArray> Bytes;
    Member<Colour> Hue;
    Member<std::unique_ptr<Inner>> Nested; // qualified by its own type's namespace
    Member<std::unique_ptr<Inner>> Loose;  // unqualified
    Member<std::unique_ptr<Inner>> Maybe;  // nillable
};

class Download final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(Download)
public:
    Member<QByteArray> Data;
};

void registerTestContracts();

} // namespace soaptest
