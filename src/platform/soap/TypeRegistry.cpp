#include "platform/soap/TypeRegistry.h"

#include "platform/Errors.h"

#include <QHash>
#include <QReadWriteLock>

namespace quenza::soap {

namespace {
struct Types {
    QReadWriteLock lock;
    QHash<QString, TypeInfo> byClass;
};

Types &types() {
    static Types instance;
    return instance;
}
} // namespace

TypeRegistry &TypeRegistry::instance() {
    static TypeRegistry registry;
    return registry;
}

bool TypeRegistry::registerType(const TypeInfo &info) {
    QWriteLocker locker(&types().lock);
    if (types().byClass.contains(info.className))
        return false;
    types().byClass.insert(info.className, info);
    return true;
}

std::optional<TypeInfo> TypeRegistry::find(const QString &className) const {
    QReadLocker locker(&types().lock);
    const auto found = types().byClass.constFind(className);
    if (found == types().byClass.constEnd())
        return std::nullopt;
    return *found;
}

TypeInfo TypeRegistry::require(const QString &className) const {
    if (auto info = find(className))
        return *info;
    throw Error(QStringLiteral("SOAP type %1 is not registered").arg(className));
}

} // namespace quenza::soap
