/*
 * Names an error in two ways, both from its runtime type rather than its message: a Spanish phrase
 * for people and the C++ type name for the log.
 */
#include "platform/ErrorClass.h"

#include "platform/Errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace quenza {

QString readableErrorClass(const std::exception &error) {
    if (dynamic_cast<const DatabaseError *>(&error))
        return QStringLiteral("Error de base de datos");
    if (dynamic_cast<const ConversionError *>(&error))
        return QStringLiteral("Error de conversión de datos");
    if (dynamic_cast<const OutOfResourcesError *>(&error))
        return QStringLiteral("Recursos del sistema agotados");
    if (dynamic_cast<const OutOfMemoryError *>(&error))
        return QStringLiteral("Memoria agotada");
    if (dynamic_cast<const OSError *>(&error))
        return QStringLiteral("Error del sistema operativo");
    // The base class comes after its subclasses: tested earlier, it would match each of them and
    // hide their own texts.
    if (dynamic_cast<const Error *>(&error))
        return QStringLiteral("Error de la aplicación");
    return QStringLiteral("Error interno");
}

QString errorTypeName(const std::exception &error) {
    const char *mangled = typeid(error).name();
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, so it is released with free, not delete. When
    // demangling fails, the mangled name is returned instead.
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                                &std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
}

} // namespace quenza
