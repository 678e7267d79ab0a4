/*
 * Reads the transport settings from the environment, starting from the defaults in the struct so
 * that each number is written in one place.
 */
#include "platform/soap/SoapSettings.h"

#include <QByteArray>
#include <QtGlobal>

namespace quenza::soap {

namespace {
// A setting that is missing or not a whole number keeps its default.
int secondsSetting(const char *name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    // Zero passes, a negative number does not: "-5" for the connect time-out leaves it at 10.
    return ok && value >= 0 ? value : fallback;
}
} // namespace

TransportSettings TransportSettings::fromEnvironment() {
    TransportSettings settings;
    settings.connectTimeoutSeconds = secondsSetting("QUENZA_SOAP_CONNECT_TIMEOUT", settings.connectTimeoutSeconds);
    settings.idleTimeoutSeconds = secondsSetting("QUENZA_SOAP_IDLE_TIMEOUT", settings.idleTimeoutSeconds);
    settings.totalTimeoutSeconds = secondsSetting("QUENZA_SOAP_TIMEOUT", settings.totalTimeoutSeconds);
    // Unset gives an empty string, which SoapClient takes as no CA file.
    settings.caFile = qEnvironmentVariable("QUENZA_CA_FILE");
    return settings;
}

} // namespace quenza::soap
