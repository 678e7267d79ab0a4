#pragma once

#include <QString>

#include <chrono>

namespace quenza {
class ProfileFile;
}

namespace quenza::mail {

// How the SMTP server is reached.
struct MailSettings {
    QString host;
    int port = 25;
    bool useSsl = false;      // TLS from the first byte
    bool useStartTls = false; // upgrade to TLS after connecting (required when set)
    bool authenticate = true; // log in with the sender's mailbox and password
    QString caFile;           // extra trusted certificates; empty: the system's
    std::chrono::milliseconds timeout{60000};

    // Section "CORREO" of a profile: "SERVIDOR", "PORT", "USEASSL", "USETLS", "USEAEXCHANGE"
    // ("S" means yes; with "USEAEXCHANGE" the server takes the mail without a login) and the
    // optional "CAFILE" and "TIMEOUT" (seconds).
    static MailSettings fromProfile(const ProfileFile &profile);
};

} // namespace quenza::mail
