/*
 * Keeps interface descriptions by name behind a read-write lock. Lookups hand out copies made
 * under the lock, so callers use them without holding it.
 */
#include "platform/soap/InterfaceRegistry.h"

#include "platform/Errors.h"

namespace quenza::soap {

QString InterfaceInfo::soapAction(const QString &operationName) const {
    // A copy, as replace() works in place; a pattern without the placeholder comes back unchanged.
    QString action = soapActionPattern;
    return action.replace(QStringLiteral("%operationName%"), operationName);
}

// The pointer leads into `operations`: it must not outlive this object or a change to the list.
const OperationInfo *InterfaceInfo::operation(const QString &operationName) const {
    for (const OperationInfo &op : operations) {
        if (op.name == operationName)
            return &op;
    }
    return nullptr;
}

InterfaceRegistry &InterfaceRegistry::instance() {
    static InterfaceRegistry registry;
    return registry;
}

bool InterfaceRegistry::registerInterface(const InterfaceInfo &info) {
    QWriteLocker locker(&m_lock);
    // Checked first because insert() would overwrite the earlier entry.
    if (m_byName.contains(info.name))
        return false;
    m_byName.insert(info.name, info);
    return true;
}

std::optional<InterfaceInfo> InterfaceRegistry::find(const QString &name) const {
    QReadLocker locker(&m_lock);
    const auto found = m_byName.constFind(name);
    if (found == m_byName.constEnd())
        return std::nullopt;
    return *found;
}

InterfaceInfo InterfaceRegistry::require(const QString &name) const {
    if (auto info = find(name))
        return *info;
    throw Error(QStringLiteral("SOAP interface %1 is not registered").arg(name));
}

} // namespace quenza::soap
