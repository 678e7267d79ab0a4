/*
 * Gives Error the fault string as its message before the member takes it by move.
 */
#include "platform/soap/SoapFault.h"

namespace quenza::soap {

SoapFault::SoapFault(QString faultCode, QString faultString)
    : Error(faultString)
    , m_faultCode(std::move(faultCode))
    , m_faultString(std::move(faultString)) {}

} // namespace quenza::soap
