#pragma once

#include <QString>

namespace quenza::appserver {

// The server's version as the sign-on answer and the Generic function "VersionServidor" report it.
QString serverVersion();

} // namespace quenza::appserver
