#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace quenza::ftp {

// How the session protects the control and data connections; the order is that of the window's
// "Soporte TLS:" list.
enum class TlsSupport {
    NotSupported, // "No soportado": plain FTP
    Explicit,     // "Explicito": AUTH TLS when the server offers it, plain FTP otherwise
    Implicit,     // "Implicito": TLS from the first byte (FTPS, port 990 by default)
    Required,     // "Requerido": AUTH TLS, and the session fails when the server refuses it
};

// The protocol asked for in the window's "Protocolo SSL:" list. None of these is offered by
// current TLS libraries: every session negotiates TLS 1.2 or newer and reports what was used.
enum class SslMethod {
    TlsV1,  // "TLS v1"
    SslV23, // "SSL v2.3"
    SslV3,  // "SSL v3"
};

QString tlsSupportText(TlsSupport support);
QString sslMethodText(SslMethod method);
// The entry at a list position of the window; nothing for a position outside the list.
std::optional<TlsSupport> tlsSupportFromIndex(int index);
std::optional<SslMethod> sslMethodFromIndex(int index);

// Everything a session needs to connect and log in.
struct FtpSettings {
    QString host;
    int port = 0; // 0: the default of the TLS mode (990 implicit, 21 otherwise)
    QString user = QStringLiteral("anonymous");
    QString password;
    bool passive = false; // false: active mode, the server connects back to us (PORT/EPRT)
    TlsSupport tlsSupport = TlsSupport::NotSupported;
    SslMethod sslMethod = SslMethod::TlsV1;
    // A PEM file of extra certificate authorities, for servers with a certificate of their own;
    // the system's authorities stay trusted. The server's certificate is always verified.
    QString caFile;
    // An HTTP proxy (or a URL such as "socks5://host") through which the session tunnels; empty
    // for a direct connection. The environment's proxy variables are not used.
    QString proxyHost;
    int proxyPort = 0;
    int connectAttempts = 5; // tries to reach the server before giving up, at least 1
    std::chrono::milliseconds retryPause{1000};
    std::chrono::milliseconds connectTimeout{30000};
    // The longest wait for a server reply, and for a data connection that moves no bytes.
    std::chrono::milliseconds responseTimeout{60000};

    int effectivePort() const { return port > 0 ? port : (tlsSupport == TlsSupport::Implicit ? 990 : 21); }
};

} // namespace quenza::ftp
