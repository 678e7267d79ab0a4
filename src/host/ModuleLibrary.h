#pragma once

#include "host/HostOptions.h"
#include "module/ZVaZeduvApi.h"

#include <QString>
#include <QtGui/qwindowdefs.h>

namespace quenza::host {

// A module library loaded by path: opens it, resolves the entry points the host calls, starts the
// module and ends it. Errors are raised as quenza::Error naming the file and the reason.
class ModuleLibrary final {
public:
    ModuleLibrary() = default;
    ~ModuleLibrary(); // ends a started module and releases the library
    ModuleLibrary(const ModuleLibrary &) = delete;
    ModuleLibrary &operator=(const ModuleLibrary &) = delete;

    // Opens the library and resolves ZOpLoadDllW, ZOpUnLoadDll and CambiarTamano.
    void open(const QString &path);
    bool isOpen() const { return m_library != nullptr; }
    const QString &path() const { return m_path; }

    // Calls the load entry with the owner window and the session texts and returns the main
    // window's handle; a module that returns none is ended and the call raises.
    WId start(WId owner, const SessionTexts &texts);
    bool isStarted() const { return m_started; }

    // Size limits of the module's window (nothing when not started).
    void changeSize(int height, int width);

    // Calls the unload entry when started, then releases the library. Never raises.
    void close() noexcept;

private:
    using LoadEntry = decltype(&ZOpLoadDllW);
    using UnloadEntry = decltype(&ZOpUnLoadDll);
    using SizeEntry = decltype(&CambiarTamano);

    void *resolve(const char *name);

    QString m_path;
    void *m_library = nullptr;
    LoadEntry m_load = nullptr;
    UnloadEntry m_unload = nullptr;
    SizeEntry m_changeSize = nullptr;
    bool m_started = false;
};

} // namespace quenza::host
