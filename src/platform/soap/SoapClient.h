#pragma once

#include "platform/soap/DataContract.h"
#include "platform/soap/SoapSettings.h"

#include <QString>

#include <memory>

class QIODevice;

namespace quenza::soap {

// A proxy for one registered interface at one address: posts document/literal SOAP 1.1 requests
// ("text/xml; charset=utf-8", the SOAPAction header of the operation) over libcurl and reads the
// answers. Every call blocks until the service answers or a time-out of the settings ends it.
//
// The client keeps one HTTP handle for its whole life: the connection to the service stays open
// between calls (it is opened again by itself when the service closed it), and the cookies the
// service sets are kept in memory and sent back with every later call, so a service can tell this
// client's calls from another's. A client is used by one thread at a time.
//
// Errors: a fault in the answer raises SoapFault carrying the fault string; an HTTP status other
// than 200 without a fault, a transport failure or a reply that is no valid answer raise
// quenza::Error with the operation and address first and the status or transport text last.
class SoapClient final {
public:
    SoapClient(QString url, QString interfaceName, TransportSettings settings = TransportSettings::fromEnvironment());
    ~SoapClient();
    SoapClient(SoapClient &&) noexcept;
    SoapClient &operator=(SoapClient &&) noexcept;

    const QString &url() const { return m_url; }

    // Calls the operation whose request message is `request` (its XML name is the operation's name)
    // and reads the answer into `response`.
    void call(const DataContract &request, DataContract &response);
    // As call(), for an answer whose base64 member `bytesElement` is decoded into `sink` as it
    // arrives instead of being kept in `response`.
    void callStreaming(const DataContract &request, DataContract &response, const QString &bytesElement,
                       QIODevice &sink);

private:
    struct Connection;
    Connection &connection(); // made by the first call

    QString m_url;
    QString m_interfaceName;
    TransportSettings m_settings;
    std::unique_ptr<Connection> m_connection;
};

} // namespace quenza::soap
