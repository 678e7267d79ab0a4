#pragma once

#include <QHash>
#include <QList>
#include <QReadWriteLock>
#include <QString>

#include <optional>

namespace quenza::soap {

enum class InvokeStyle { Document, Rpc };

// A parameter or result element of an operation whose messages are described by their elements
// rather than by message contract classes.
struct ParameterInfo {
    QString name;
    QString type; // a registered contract class name, or an XML schema type ("base64Binary", "string", "int")
    bool nillable = false;
    bool qualified = false; // written in the namespace of its own contract type rather than unqualified
};

// One operation of an interface, in slot order. Contracts with message classes name them
// (`requestClass`, `responseClass`: registered contract classes); the others list their elements.
struct OperationInfo {
    QString name;
    QString requestClass;
    QString responseClass;
    QList<ParameterInfo> parameters;
    std::optional<ParameterInfo> result;
    bool inOutParameters = false; // the one argument carries the whole message in both directions
};

// A SOAP-invokable interface: identifier, service namespace, SOAP action pattern (with
// "%operationName%" standing for the operation's name), message encoding, style and operations.
struct InterfaceInfo {
    QString name;
    QString identifier; // "{5105C9E3-18B6-8910-687A-E0E507E8C8D1}"
    QString namespaceUri;
    QString soapActionPattern;
    QString encoding = QStringLiteral("utf-8");
    InvokeStyle style = InvokeStyle::Document;
    bool literalParameters = true;
    QList<OperationInfo> operations;

    // The SOAP action of an operation: the pattern with its name in place of "%operationName%".
    QString soapAction(const QString &operationName) const;
    const OperationInfo *operation(const QString &operationName) const;
};

// The process-wide interface registry; like the TypeRegistry, registering a name again has no effect.
class InterfaceRegistry final {
public:
    static InterfaceRegistry &instance();

    bool registerInterface(const InterfaceInfo &info);
    std::optional<InterfaceInfo> find(const QString &name) const;
    InterfaceInfo require(const QString &name) const; // raises quenza::Error naming the interface

private:
    InterfaceRegistry() = default;

    mutable QReadWriteLock m_lock;
    QHash<QString, InterfaceInfo> m_byName;
};

} // namespace quenza::soap
