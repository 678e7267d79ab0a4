/*
 * Keeps SOAP type descriptions in one hash keyed by class name, guarded by a read-write lock:
 * registration takes it exclusively, lookups share it, and the first registration of a name wins.
 */
#include "platform/soap/TypeRegistry.h"

#include "platform/Errors.h"

namespace quenza::soap {

TypeRegistry &TypeRegistry::instance() {
    static TypeRegistry registry;
    return registry;
}

bool TypeRegistry::registerType(const TypeInfo &info) {
    QWriteLocker locker(&m_lock);
    if (m_byClass.contains(info.className))
        return false;
    m_byClass.insert(info.className, info);
    return true;
}

std::optional<TypeInfo> TypeRegistry::find(const QString &className) const {
    QReadLocker locker(&m_lock);
    const auto found = m_byClass.constFind(className);
    if (found == m_byClass.constEnd())
        return std::nullopt;
    // The entry is copied while the read lock is still held, so callers never refer into the hash.
    return *found;
}

TypeInfo TypeRegistry::require(const QString &className) const {
    if (auto info = find(className))
        return *info;
    throw Error(QStringLiteral("SOAP type %1 is not registered").arg(className));
}

} // namespace quenza::soap
