/*
 * Gives the error's display name as a literal, without RTTI.
 */
#include "platform/mail/SmtpError.h"

namespace quenza::mail {

QString SmtpSendError::className() {
    return QStringLiteral("SmtpSendError");
}

} // namespace quenza::mail
