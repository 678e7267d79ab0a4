#pragma once

#include "platform/LibraryLoader.h"

#include <QString>

#include <optional>

namespace quenza::host {

// The hand-over marker the suite's menu leaves in "ZOpParams.dll" before it starts a module: the
// module reads it at sign-on and consumes it. The host keeps the library loaded, so the marker
// lives as long as the host does, and loads it from the module's folder, where the module looks
// first, so that both use the same copy.
class StartMarker final {
public:
    // The text left for a start at this moment: "quenza-host;<process id>;<ISO date and time>".
    static QString textForNow();

    // Leaves `text` as the marker in the ZOpParams library beside `moduleFolder`. Raises
    // quenza::OSError when the library cannot be loaded or lacks SetParams.
    void leave(const QString &moduleFolder, const QString &text);

private:
    std::optional<Library> m_library;
};

} // namespace quenza::host
