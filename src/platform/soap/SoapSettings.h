#pragma once

#include <QString>

namespace quenza::soap {

// The transport's time-outs. Defaults can be changed with environment settings:
// QUENZA_SOAP_CONNECT_TIMEOUT (seconds to establish the connection, default 10),
// QUENZA_SOAP_IDLE_TIMEOUT (seconds without any byte received before a call gives up, default 60) and
// QUENZA_SOAP_TIMEOUT (seconds a whole call may take, default 3600; 0 means no limit). Over HTTPS
// the service's certificate is always verified; QUENZA_CA_FILE names an extra CA file (PEM) to trust.
struct TransportSettings {
    int connectTimeoutSeconds = 10;
    int idleTimeoutSeconds = 60;
    int totalTimeoutSeconds = 3600;
    QString caFile;

    static TransportSettings fromEnvironment();
};

} // namespace quenza::soap
