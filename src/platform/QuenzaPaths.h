#pragma once

#include <QString>

namespace quenza::paths {

// The suite's fixed working folder: $QUENZA_HOME, or ~/Quenza when unset.
QString quenzaHome();

// A file or folder below the suite's working folder ("Version/help.ini").
QString underHome(const QString &relative);

// Maps a path written for the original desktop to this machine: the fixed working folder
// "C:\Quenza\" in any letter case becomes quenzaHome(), any other drive root "X:\" becomes "/",
// and backslashes become slashes. A path that is already a Unix path is returned unchanged.
QString fromWindows(const QString &path);

} // namespace quenza::paths
