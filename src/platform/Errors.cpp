/*
 * Builds the error objects, keeping each message both as QString and as the UTF-8 bytes what()
 * points to.
 */
#include "platform/Errors.h"

#include <cerrno>
#include <cstring>

namespace quenza {

Error::Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

OSError::OSError(QString message, int code) : Error(std::move(message)), m_code(code) {}

OSError OSError::fromErrno(const QString &context) {
    // Read first, as building the texts below may itself change errno.
    const int code = errno;
    return OSError(context + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code)), code);
}

QString messageOf(const std::exception &error) {
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

} // namespace quenza
