/*
 * Opens a shared library, asks its factory for an object of the class and returns that object in a
 * wrapper that forwards calls and keeps the library loaded. The steps build on each other, and one
 * that fails raises an Error naming the class and the library.
 */
#include "platform/automation/InProcessServer.h"

#include "platform/Errors.h"

#include <dlfcn.h>

namespace quenza::automation {

namespace {

// Forwards to an object made by a library and releases the library only after the object is gone:
// the object's code lives in it.
class InProcessObject final : public Dispatch {
public:
    InProcessObject(std::shared_ptr<void> library, std::unique_ptr<Dispatch> object)
        : m_library(std::move(library))
        , m_object(std::move(object)) {}

    QVariant invoke(const QString &method, QVariantList &arguments) override {
        return m_object->invoke(method, arguments);
    }

private:
    std::shared_ptr<void> m_library; // declared first, so released after the object
    std::unique_ptr<Dispatch> m_object;
};

QString lastDlError() {
    const char *text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

} // namespace

std::unique_ptr<Dispatch> createInProcessObject(const ClassEntry &entry) {
    const QString context =
        QStringLiteral("Cannot create an object of class %1 from %2").arg(entry.classId, entry.inprocLibrary);
    // RTLD_NOW resolves the library's undefined symbols here, so a missing function fails the load
    // instead of a later call.
    void *handle = dlopen(entry.inprocLibrary.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw Error(context + QStringLiteral(": ") + lastDlError());
    // Owns the handle from here on, so each throw below also closes the library.
    std::shared_ptr<void> library(handle, [](void *loaded) { dlclose(loaded); });

    const QByteArray symbol =
        (entry.factorySymbol.isEmpty() ? QString::fromLatin1(DefaultFactorySymbol) : entry.factorySymbol).toUtf8();
    // Clears an older error, so that the text read after a failed dlsym() belongs to that lookup.
    dlerror();
    void *address = dlsym(handle, symbol.constData());
    if (!address)
        throw Error(context + QStringLiteral(": no factory %1: ").arg(QString::fromUtf8(symbol)) + lastDlError());
    const auto factory = reinterpret_cast<FactoryFunction>(address);

    std::unique_ptr<Dispatch> object(factory(entry.classId.toUtf8().constData()));
    if (!object)
        throw Error(context + QStringLiteral(": the library does not serve this class"));
    return std::make_unique<InProcessObject>(std::move(library), std::move(object));
}

} // namespace quenza::automation
