/*
 * Loads the module with dlopen and drives it through three entry points. The order is open, start,
 * any number of changeSize calls, then close; m_started records whether the module's unload entry
 * is still owed.
 */
#include "host/ModuleLibrary.h"

#include "platform/Errors.h"

#include <dlfcn.h>

namespace quenza::host {

namespace {
// The pointer borrows the string's own buffer, so the QString must stay alive and unchanged while
// the module reads it.
const char16_t *utf16(const QString &text) {
    return reinterpret_cast<const char16_t *>(text.utf16());
}
} // namespace

ModuleLibrary::~ModuleLibrary() {
    close();
}

void ModuleLibrary::open(const QString &path) {
    close();
    m_path = path;
    // Every symbol is bound now, so a module built against other libraries fails here, not later.
    m_library = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library)
        throw Error(QStringLiteral("Cannot load the module %1: %2").arg(path, QString::fromLocal8Bit(dlerror())));
    // If an entry point is missing, close() releases the library; m_started is still false, so the
    // possibly unresolved m_unload is not called.
    try {
        m_load = reinterpret_cast<LoadEntry>(resolve("ZOpLoadDllW"));
        m_unload = reinterpret_cast<UnloadEntry>(resolve("ZOpUnLoadDll"));
        m_changeSize = reinterpret_cast<SizeEntry>(resolve("CambiarTamano"));
    } catch (...) {
        close();
        throw;
    }
}

void *ModuleLibrary::resolve(const char *name) {
    dlerror();
    void *symbol = dlsym(m_library, name);
    if (!symbol)
        throw Error(QStringLiteral("Cannot load the module %1: it has no entry point %2")
                        .arg(m_path, QString::fromLatin1(name)));
    return symbol;
}

WId ModuleLibrary::start(WId owner, const SessionTexts &texts) {
    if (!m_library)
        throw Error(QStringLiteral("Cannot start a module: none is loaded"));
    // Set before the load entry runs, so that a load returning no window is still paired with an
    // unload in close().
    m_started = true;
    const WId window =
        WId(m_load(std::uintptr_t(owner), utf16(texts.tipoConexion), utf16(texts.datoLogin1),
                   utf16(texts.servidorAplicacion), utf16(texts.codigoUsuario), utf16(texts.datoLogin3),
                   utf16(texts.empresaTipoUsuario), utf16(texts.filtroRegistros), utf16(texts.versionFecha)));
    if (!window) {
        close();
        throw Error(QStringLiteral("Cannot start the module %1: its load entry returned no window").arg(m_path));
    }
    return window;
}

// Sizes that arrive before start or after close are dropped, as m_changeSize may be null then.
void ModuleLibrary::changeSize(int height, int width) {
    if (m_started)
        m_changeSize(height, width);
}

// The unload entry must run before dlclose, while its code is still mapped. A second call finds
// nothing to do.
void ModuleLibrary::close() noexcept {
    if (m_started) {
        m_started = false;
        m_unload();
    }
    if (m_library) {
        dlclose(m_library);
        m_library = nullptr;
    }
    m_load = nullptr;
    m_unload = nullptr;
    m_changeSize = nullptr;
}

} // namespace quenza::host
