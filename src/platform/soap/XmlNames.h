#pragma once

#include <QString>

// Namespace URIs the SOAP layer writes and recognises.
namespace quenza::soap::ns {

inline const QString envelope = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString schema = QStringLiteral("http://www.w3.org/2001/XMLSchema");
inline const QString schemaInstance = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
// The namespace a service contract gets when it does not name one.
inline const QString defaultService = QStringLiteral("http://tempuri.org/");
// Data contracts live in this prefix followed by the namespace of the classes that declare them.
inline const QString dataContractPrefix = QStringLiteral("http://schemas.datacontract.org/2004/07/");
// Where the standard arrays such as ArrayOfanyType are declared.
inline const QString serializationArrays = QStringLiteral("http://schemas.microsoft.com/2003/10/Serialization/Arrays");

inline QString dataContract(const QString &classNamespace) {
    return dataContractPrefix + classNamespace;
}

} // namespace quenza::soap::ns
