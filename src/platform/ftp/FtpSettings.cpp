/*
 * Turns the session's TLS and protocol choices into list texts, and list positions back into
 * choices. Both directions rest on the enumerators' declared order.
 */
#include "platform/ftp/FtpSettings.h"

namespace quenza::ftp {

QString tlsSupportText(TlsSupport support) {
    switch (support) {
    case TlsSupport::NotSupported:
        return QStringLiteral("No soportado");
    case TlsSupport::Explicit:
        return QStringLiteral("Explicito");
    case TlsSupport::Implicit:
        return QStringLiteral("Implicito");
    case TlsSupport::Required:
        return QStringLiteral("Requerido");
    }
    return {};
}

QString sslMethodText(SslMethod method) {
    switch (method) {
    case SslMethod::TlsV1:
        return QStringLiteral("TLS v1");
    case SslMethod::SslV23:
        return QStringLiteral("SSL v2.3");
    case SslMethod::SslV3:
        return QStringLiteral("SSL v3");
    }
    return {};
}

// The last enumerator is the upper bound, so one added after Required needs this check changed
// too. 3 gives Required; -1 and 4 give nothing.
std::optional<TlsSupport> tlsSupportFromIndex(int index) {
    if (index < 0 || index > static_cast<int>(TlsSupport::Required))
        return std::nullopt;
    return static_cast<TlsSupport>(index);
}

// Valid positions are 0 to 2, bounded by SslV3.
std::optional<SslMethod> sslMethodFromIndex(int index) {
    if (index < 0 || index > static_cast<int>(SslMethod::SslV3))
        return std::nullopt;
    return static_cast<SslMethod>(index);
}

} // namespace quenza::ftp
