/*
 * Declares the host's command line and turns the parsed result into HostOptions. One table drives
 * both steps: describeOptions adds an option for each of its rows, and readOptions walks the same
 * rows to fill the session texts. The parser must therefore go through describeOptions and then
 * parse the arguments before readOptions sees it. The paths of host.ini and of the default module
 * are worked out here too.
 */
#include "host/HostOptions.h"

#include "platform/ProfileFile.h"
#include "platform/QuenzaPaths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <array>

namespace quenza::host {

namespace {

// A row ties an option name and its host.ini key to the SessionTexts member they fill, so a new
// text needs a row here and no change to the loops.
struct TextOption {
    const char16_t *name;
    const char16_t *iniKey;
    const char16_t *description;
    QString SessionTexts::*field;
};

// In the order of the load entry's arguments.
const std::array<TextOption, 8> &textOptions() {
    // Built on the first call and shared afterwards. The array size must match the rows: a row
    // left out would hold null pointers, which the loops would then use.
    static const std::array<TextOption, 8> options{{
        {u"connection-kind", u"TipoConexion", u"Connection kind: \"DCOM\" or the in-process server.",
         &SessionTexts::tipoConexion},
        {u"login-data1", u"DatoLogin1", u"Login data 1, forwarded to the application server.",
         &SessionTexts::datoLogin1},
        {u"app-server", u"ServidorAplicacion", u"Computer name of the application server.",
         &SessionTexts::servidorAplicacion},
        {u"user-code", u"CodigoUsuario", u"The user's code.", &SessionTexts::codigoUsuario},
        {u"login-data3", u"DatoLogin3", u"Login data 3, forwarded to the application server.",
         &SessionTexts::datoLogin3},
        {u"company-user-type", u"EmpresaTipoUsuario",
         u"Company code followed by the user-type letter (C, D or A) and permission letters.",
         &SessionTexts::empresaTipoUsuario},
        {u"record-filter", u"FiltroRegistros", u"Record filter (an SQL condition, in double quotes).",
         &SessionTexts::filtroRegistros},
        {u"version", u"VersionCliente", u"Client version and date, as \"version;date\".", &SessionTexts::versionFecha},
    }};
    return options;
}

const QString ModuleOption = QStringLiteral("module");
const QString ScreenshotOption = QStringLiteral("screenshot");
const QString QuitOption = QStringLiteral("quit-after-screenshot");

} // namespace

void describeOptions(QCommandLineParser &parser) {
    // Both placeholders are filled in a single arg call, so a percent sign in the path is not
    // taken for another placeholder.
    parser.setApplicationDescription(
        QStringLiteral("Desktop host of the Quenza payroll file-transfer module. Session texts not given on the "
                       "command line are read from the [%1] section of %2. Without a user code or login data 3 "
                       "the host asks for the user and the password and hands the module a one-time sign-on "
                       "ticket from the application server instead of the password.")
            .arg(QString::fromUtf16(SessionSection), hostIniPath()));
    parser.addHelpOption();
    // The help shows what defaultModulePath() returns now, while readOptions uses the path its
    // caller passes; the two agree only if the caller passes the same one.
    parser.addOption({ModuleOption,
                      QStringLiteral("The module library to load (default: %1).").arg(defaultModulePath()),
                      QStringLiteral("file")});
    for (const TextOption &option : textOptions()) {
        const QString iniKey = QString::fromUtf16(option.iniKey);
        parser.addOption({QString::fromUtf16(option.name),
                          QString::fromUtf16(option.description) + QStringLiteral(" host.ini key: ") + iniKey,
                          QStringLiteral("text")});
    }
    parser.addOption({ScreenshotOption,
                      QStringLiteral("Once the module's window is shown, save the host window as a PNG image to "
                                     "<file> and print its path."),
                      QStringLiteral("file")});
    parser.addOption({QuitOption, QStringLiteral("Quit after the screenshot; errors then go to stderr only.")});
}

HostOptions readOptions(const QCommandLineParser &parser, const ProfileFile &hostIni,
                        const QString &defaultModulePath) {
    HostOptions options;
    options.modulePath = parser.isSet(ModuleOption) ? parser.value(ModuleOption) : defaultModulePath;
    const QString section = QString::fromUtf16(SessionSection);
    for (const TextOption &option : textOptions()) {
        const QString name = QString::fromUtf16(option.name);
        // Being set decides, not being non-empty: --record-filter "" yields an empty text even
        // when host.ini has a FiltroRegistros entry.
        options.texts.*option.field =
            parser.isSet(name) ? parser.value(name) : hostIni.readString(section, QString::fromUtf16(option.iniKey));
    }
    // The option has no default value, so an empty path means that no screenshot was asked for.
    options.screenshotPath = parser.value(ScreenshotOption);
    options.quitAfterScreenshot = parser.isSet(QuitOption);
    return options;
}

QString hostIniPath() {
    return paths::underHome(QStringLiteral("host.ini"));
}

QString defaultModulePath() {
    // The build tree keeps the module in lib/, an installation in <libdir>/quenza/.
    const QString binaries = QCoreApplication::applicationDirPath();
    // For a binary in /opt/q/bin the first candidate is /opt/q/lib/libZVaZeduv.so; cleanPath folds
    // the ".." as text, without following symbolic links.
    const QStringList candidates{
        QDir::cleanPath(binaries + QStringLiteral("/../lib/libZVaZeduv.so")),
        QDir::cleanPath(binaries + QStringLiteral("/../") + QStringLiteral(QUENZA_INSTALL_LIBDIR) +
                        QStringLiteral("/quenza/libZVaZeduv.so")),
    };
    for (const QString &candidate : candidates)
        if (QFileInfo::exists(candidate))
            return candidate;
    // With neither file present the first path is still returned, so a later load error can name a
    // concrete file.
    return candidates.first();
}

} // namespace quenza::host
