#pragma once

#include "platform/soap/DataContract.h"
#include "platform/soap/XmlNames.h"

#include <QString>

#include <memory>

// The contract IHTTPRIOServiceManager of the suite's document-storage service and its outcome
// record. The module registers it but calls no operation of it. Requests are elements named after
// the operation in the service namespace, holding the arguments; replies the element operation +
// "Response" holding operation + "Result" (a T_SALIDA in the data-contract namespace, or unqualified
// bytes or integer).
namespace SHTTPRIOServiceManager {

using quenza::soap::Member;

inline const QString serviceNamespace = QStringLiteral("Brastovane.HTTPRIO.Documentation");
inline const QString dataContractNamespace = quenza::soap::ns::dataContract(QStringLiteral("HTTPRIOServiceManager"));
inline const QString interfaceName = QStringLiteral("IHTTPRIOServiceManager");
inline const QString interfaceIdentifier = QStringLiteral("{63664007-0552-36F4-6FF1-E7323B5501B5}");

class T_SALIDA2 : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(T_SALIDA2)
public:
    Member<qint32> CODIGO_SALIDA;
    Member<QString> DESCRIPCION_SALIDA;
};

class T_SALIDA final : public T_SALIDA2 {
    QUENZA_DATA_CONTRACT(T_SALIDA)
};

// Registers the interface, its operations and types; repeating it has no effect.
void registerHTTPRIOServiceManager();

} // namespace SHTTPRIOServiceManager
