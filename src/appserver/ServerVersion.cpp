/*
 * Returns the version text that the QUENZA_APPSERVER_VERSION macro fixes at compile time.
 */
#include "appserver/ServerVersion.h"

namespace quenza::appserver {

QString serverVersion() {
    return QStringLiteral(QUENZA_APPSERVER_VERSION);
}

} // namespace quenza::appserver
