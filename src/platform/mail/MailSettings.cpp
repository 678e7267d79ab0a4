/*
 * Builds the SMTP settings from a profile section, keeping the struct's defaults for the port and
 * time-out where the profile gives no usable value.
 */
#include "platform/mail/MailSettings.h"

#include "platform/ProfileFile.h"

namespace quenza::mail {

MailSettings MailSettings::fromProfile(const ProfileFile &profile) {
    const QString section = QStringLiteral("CORREO");
    // "S" and "s" are yes; any other text is no.
    const auto yes = [&](const char *key) {
        return profile.readString(section, QString::fromLatin1(key)).compare(QLatin1String("S"), Qt::CaseInsensitive) ==
               0;
    };
    MailSettings settings;
    settings.host = profile.readString(section, QStringLiteral("SERVIDOR"));
    settings.port = profile.readInteger(section, QStringLiteral("PORT"), settings.port);
    settings.useSsl = yes("USEASSL");
    settings.useStartTls = yes("USETLS");
    // Inverted: "S" here turns the login off.
    settings.authenticate = !yes("USEAEXCHANGE");
    settings.caFile = profile.readString(section, QStringLiteral("CAFILE"));
    // Zero or a negative number keeps the default of 60 seconds.
    const int seconds = profile.readInteger(section, QStringLiteral("TIMEOUT"), 0);
    if (seconds > 0)
        settings.timeout = std::chrono::seconds(seconds);
    return settings;
}

} // namespace quenza::mail
