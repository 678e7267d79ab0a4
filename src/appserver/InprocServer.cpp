// The in-process build of the application server (libZVaZeduvBD.so): its only export is the
// factory that the automation layer looks up after loading the library.

#include "appserver/ClassIds.h"
#include "appserver/ServerObject.h"
#include "platform/automation/Dispatch.h"

#include <string_view>

static_assert(std::string_view(quenza::automation::DefaultFactorySymbol) == "QuenzaCreateObject");

extern "C" __attribute__((visibility("default"))) quenza::automation::Dispatch *
QuenzaCreateObject(const char *classId) noexcept {
    try {
        if (!classId || !quenza::appserver::isServerClassId(QString::fromUtf8(classId)))
            return nullptr;
        return new quenza::appserver::ServerObject();
    } catch (...) {
        return nullptr;
    }
}
