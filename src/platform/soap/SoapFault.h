#pragma once

#include "platform/Errors.h"

#include <QString>

namespace quenza::soap {

// A SOAP fault returned by a service. The message is the fault string; the code is kept apart.
class SoapFault : public Error {
public:
    SoapFault(QString faultCode, QString faultString);

    const QString &faultCode() const noexcept { return m_faultCode; }
    const QString &faultString() const noexcept { return m_faultString; }

private:
    QString m_faultCode;
    QString m_faultString;
};

} // namespace quenza::soap
