#include "platform/LocalTimeZone.h"

#include <QFileInfo>
#include <QtGlobal>

namespace quenza {

void pinLocalTimeZone() {
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
}

} // namespace quenza
