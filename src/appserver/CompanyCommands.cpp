/*
 * Carries out two administration commands that write a company's transfer settings or service
 * address through Admin. runCompanyCommand() recognises the command and checks the argument count,
 * then hands set-transfer to setTransfer() and calls Admin directly for set-service. Both pass
 * through existingCompany() before anything is written. Wrong input is raised as Error, so a false
 * result means just that the command is not one of these.
 */
#include "appserver/CompanyCommands.h"

#include "appserver/Admin.h"
#include "appserver/Database.h"
#include "platform/Errors.h"

#include <QCommandLineParser>

namespace quenza::appserver {

const char *const CompanyCommandsUsage =
    R"(  set-transfer COMPANY --ftp-host H --folder DIR [--ftp-port N] [--ftp-user U]
               [--ftp-tls none|explicit|implicit|required] [--ftp-active] [--ftp-idle-minutes N]
                                    the company's transfer settings: its FTP server and the
                                    folder that holds the Espejo, Regional, EspejoRegional and
                                    Clasificacion trees; reads the FTP password from standard
                                    input (none for the user anonymous)
  set-service COMPANY URL           the address of the company's file-transfer service, e.g.
                                    http://host:57132/SFTPServiceManager.svc
)";

namespace {

const QString TlsOption = QStringLiteral("ftp-tls");
const QString ActiveOption = QStringLiteral("ftp-active");
const QString IdleOption = QStringLiteral("ftp-idle-minutes");

// Both bounds are inclusive. toInt() clears ok for empty text, for anything but a whole number and
// for a value too large for int; 70000 as a port parses but fails the upper bound of 65535.
int number(const QString &text, const QString &what, int lowest, int highest) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > highest)
        throw Error(QStringLiteral("%1 is a number from %2 to %3, not %4").arg(what).arg(lowest).arg(highest).arg(text));
    return value;
}

// The index of the TLS mode as the transfer window lists them.
int tlsSupport(const QString &mode) {
    const QStringList modes{QStringLiteral("none"), QStringLiteral("explicit"), QStringLiteral("implicit"),
                            QStringLiteral("required")};
    // The position in the list is the stored value, so the order must not change: Explicit,
    // matched in any letter case, gives 1 and required gives 3.
    const qsizetype index = modes.indexOf(mode.toLower());
    if (index < 0)
        throw Error(QStringLiteral("--ftp-tls is none, explicit, implicit or required, not ") + mode);
    return int(index);
}

int existingCompany(Admin &admin, const QString &text) {
    const int company = number(text, QStringLiteral("The company"), 0, 32767);
    QSqlQuery query = admin.database().run(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE WHERE COD_EMPR = ?"),
                                           {company}, QStringLiteral("Cannot look the company up"));
    // COUNT(*) returns a row even when nothing matches, so it is the zero that tells an unknown
    // company.
    if (!query.next() || query.value(0).toInt() == 0)
        throw Error(QStringLiteral("Unknown company %1; add it first with add-company").arg(company));
    return company;
}

void setTransfer(const QStringList &positional, const QCommandLineParser &parser, Admin &admin,
                 const SecretReader &readSecret) {
    Admin::DemoSettings settings;
    if (!parser.isSet(QStringLiteral("ftp-host")) || !parser.isSet(QStringLiteral("folder")))
        throw Error(QStringLiteral("set-transfer needs --ftp-host and --folder; see --help"));
    settings.ftpHost = parser.value(QStringLiteral("ftp-host"));
    settings.folder = parser.value(QStringLiteral("folder"));
    settings.ftpPort = parser.isSet(QStringLiteral("ftp-port"))
                           ? number(parser.value(QStringLiteral("ftp-port")), QStringLiteral("--ftp-port"), 1, 65535)
                           : 21;
    // Without the option the user remains the one DemoSettings starts with, and the password step
    // below works from that.
    if (parser.isSet(QStringLiteral("ftp-user")))
        settings.ftpUser = parser.value(QStringLiteral("ftp-user"));
    // The default 0 is the index of none in tlsSupport().
    settings.tlsSupport = parser.isSet(TlsOption) ? tlsSupport(parser.value(TlsOption)) : 0;
    settings.passive = !parser.isSet(ActiveOption);
    settings.idleMinutes =
        parser.isSet(IdleOption) ? number(parser.value(IdleOption), QStringLiteral("--ftp-idle-minutes"), 1, 32767) : 10;
    // Looked up before the password is asked for, so an unknown company fails without a prompt.
    const int company = existingCompany(admin, positional.at(1));
    // For anonymous, in any letter case, nothing is read and ftpPassword keeps its initial value.
    if (settings.ftpUser.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) != 0)
        settings.ftpPassword = readSecret(QStringLiteral("FTP password of %1: ").arg(settings.ftpUser));
    admin.setTransferSettings(company, settings);
}

} // namespace

QList<QCommandLineOption> companyCommandOptions() {
    // An option with a value name expects a value; --ftp-active has none and is a plain switch.
    return {{TlsOption, QString(), QStringLiteral("mode")},
            {ActiveOption, QString()},
            {IdleOption, QString(), QStringLiteral("minutes")}};
}

bool runCompanyCommand(const QStringList &positional, const QCommandLineParser &parser, Admin &admin,
                       const SecretReader &readSecret) {
    const QString &command = positional.first();
    const bool transfer = command == QLatin1String("set-transfer");
    // Returns before any argument is checked, so the caller can still try the command elsewhere.
    if (!transfer && command != QLatin1String("set-service"))
        return false;
    // The count includes the command word itself, which the message takes off again: set-service
    // expects 3 entries and is reported as taking 2 arguments.
    const qsizetype expected = transfer ? 2 : 3;
    if (positional.size() != expected)
        throw Error(QStringLiteral("%1 takes %2 arguments; see --help").arg(command).arg(expected - 1));
    if (transfer)
        setTransfer(positional, parser, admin, readSecret);
    else
        admin.setServiceAddress(existingCompany(admin, positional.at(1)), positional.at(2));
    return true;
}

} // namespace quenza::appserver
