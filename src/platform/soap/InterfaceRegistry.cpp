#include "platform/soap/InterfaceRegistry.h"

#include "platform/Errors.h"

#include <QHash>
#include <QReadWriteLock>

namespace quenza::soap {

namespace {
struct Interfaces {
    QReadWriteLock lock;
    QHash<QString, InterfaceInfo> byName;
};

Interfaces &interfaces() {
    static Interfaces instance;
    return instance;
}
} // namespace

QString InterfaceInfo::soapAction(const QString &operationName) const {
    QString action = soapActionPattern;
    return action.replace(QStringLiteral("%operationName%"), operationName);
}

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
    QWriteLocker locker(&interfaces().lock);
    if (interfaces().byName.contains(info.name))
        return false;
    interfaces().byName.insert(info.name, info);
    return true;
}

std::optional<InterfaceInfo> InterfaceRegistry::find(const QString &name) const {
    QReadLocker locker(&interfaces().lock);
    const auto found = interfaces().byName.constFind(name);
    if (found == interfaces().byName.constEnd())
        return std::nullopt;
    return *found;
}

InterfaceInfo InterfaceRegistry::require(const QString &name) const {
    if (auto info = find(name))
        return *info;
    throw Error(QStringLiteral("SOAP interface %1 is not registered").arg(name));
}

} // namespace quenza::soap
