/*
 * Loads the module's shared library at run time, looks up its two entry points by name and calls
 * the first with a host frame to get the form. The constructor undoes its earlier steps before
 * throwing once the library is open.
 */
#include "support/wan/WanWindow.h"

#include "module/ZVaZeduvApi.h"
#include "support/TestEnvironment.h"
#include "transfer/UVaZeduv.h"

#include <QElapsedTimer>

#include <dlfcn.h>
#include <stdexcept>
#include <string>

namespace quenza::test {

WanWindow::WanWindow(const QString &serverAddress) {
    m_library = dlopen(builtLibrary(QStringLiteral("libZVaZeduv.so")).toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library)
        throw std::runtime_error(std::string("WAN window: ") + dlerror());
    const auto load = reinterpret_cast<decltype(&ZOpLoadDllW)>(dlsym(m_library, "ZOpLoadDllW"));
    m_unload = reinterpret_cast<decltype(&ZOpUnLoadDll)>(dlsym(m_library, "ZOpUnLoadDll"));
    if (!load || !m_unload) {
        dlclose(m_library);
        throw std::runtime_error("WAN window: the module has no entry points");
    }
    m_frame.show();
    const std::u16string address = serverAddress.toStdU16String();
    QElapsedTimer clock;
    clock.start();
    const ZVaZeduvHandle handle = load(m_frame.winId(), u"DCOM", u"PRUEBA", address.c_str(), u"ANA", u"clave-ana",
                                       u"1CSS", u"", u"7.2.1;12/03/2014 10:15:00");
    m_seconds = double(clock.nsecsElapsed()) / 1e9;
    // The handle is a window id of this same process. The result is null when the id matches no
    // widget or one of another class.
    m_window = qobject_cast<TFrmVaZeduv *>(QWidget::find(WId(handle)));
    if (!m_window) {
        m_unload();
        dlclose(m_library);
        throw std::runtime_error("WAN window: the module gave no window");
    }
}

WanWindow::~WanWindow() {
    // The unload function lives in the library, so it must run before dlclose(). The frame, a
    // member, is destroyed only after both.
    m_unload();
    dlclose(m_library);
}

} // namespace quenza::test
