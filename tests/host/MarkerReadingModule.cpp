// A module that, like the real one at sign-on, reads and consumes the start marker: its window's
// title is the marker it found.

#include "module/ZVaZeduvApi.h"
#include "platform/LibraryLoader.h"
#include "suite/ZOpParams.h"

#include <QWidget>

namespace {

QWidget *window = nullptr;

} // namespace

extern "C" {

ZVaZeduvHandle ZOpLoadDllW(ZVaZeduvHandle owner, const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                           const char16_t *, const char16_t *, const char16_t *, const char16_t *) {
    try {
        const quenza::Library params = quenza::Library::load(QStringLiteral("ZOpParams.dll"));
        const char16_t *marker = nullptr;
        params.resolve<ZOpGetParamsFunction>("GetParams")(&marker);
        window = new QWidget(QWidget::find(WId(owner)));
        window->setWindowTitle(QString::fromUtf16(marker));
        params.resolve<ZOpSetParamsFunction>("SetParams")(u"");
        return ZVaZeduvHandle(window->winId());
    } catch (...) {
        return 0; // the host reports a module without a window
    }
}

void ZOpUnLoadDll() {
    delete window;
    window = nullptr;
}

void CambiarTamano(std::int32_t, std::int32_t) {}

} // extern "C"
