#pragma once

#include "platform/automation/Dispatch.h"

#include <QString>

#include <memory>

namespace quenza::automation {

// Activates the object of a class: on the local machine (computerName empty or blanks) through its
// in-process library when the entry has one, else through its network server on 127.0.0.1; on a
// named computer through a RemoteProxy to that computer's network server. Raises quenza::Error with
// a clear message when the class is not registered ("Class not registered: {…}"), the library or
// factory cannot be loaded, or the server cannot be reached (context first, inner message last).
// The class is looked up in ClassRegistry::open(). A network route opens `spareConnections` more
// connections beside the first (see RemoteOptions).
std::unique_ptr<Dispatch> createObject(const QString &classId, const QString &computerName, int spareConnections = 0);

} // namespace quenza::automation
