#pragma once

#include <QHash>
#include <QReadWriteLock>
#include <QString>

#include <optional>

namespace quenza::soap {

// The XML type a contract class maps to. `literalParameter` marks a message type that is itself the
// body element (document/literal), not wrapped in a further element.
struct TypeInfo {
    QString className; // "SFTPServiceManager::T_SALIDA"
    QString xmlName;   // "T_SALIDA"
    QString xmlNamespace;
    bool literalParameter = false;
};

// The process-wide map from contract classes to XML types. Contract units register their types once
// when the module loads; registering a class name again has no effect. Safe to read from several
// threads (the file-transfer daemon answers in a thread pool).
class TypeRegistry final {
public:
    static TypeRegistry &instance();

    // Adds the type; returns false (and changes nothing) when the class name is already registered.
    bool registerType(const TypeInfo &info);

    std::optional<TypeInfo> find(const QString &className) const;
    // Raises quenza::Error naming the class when it is not registered.
    TypeInfo require(const QString &className) const;

private:
    TypeRegistry() = default;

    mutable QReadWriteLock m_lock;
    QHash<QString, TypeInfo> m_byClass;
};

} // namespace quenza::soap
