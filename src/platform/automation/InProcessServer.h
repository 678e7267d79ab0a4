#pragma once

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"

#include <memory>

namespace quenza::automation {

// Creates the object of a class through its in-process server: loads the entry's library, resolves
// its factory symbol and asks it for the class. The library stays loaded while the object lives.
// Raises quenza::Error when the library or factory cannot be loaded or the library does not serve
// the class.
std::unique_ptr<Dispatch> createInProcessObject(const ClassEntry &entry);

} // namespace quenza::automation
