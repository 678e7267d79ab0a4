// quenza-host: the desktop host that loads the module into its frame. See --help.

#include "host/HeadlessPrompts.h"
#include "host/HostOptions.h"
#include "host/HostWindow.h"
#include "host/SignOnDialog.h"
#include "host/StopSignals.h"
#include "host/TicketIssuer.h"
#include "platform/Errors.h"
#include "platform/LocalTimeZone.h"
#include "platform/ProfileFile.h"
#include "platform/UnattendedErrors.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

using namespace quenza;

namespace {

void complain(const QString &message) {
    std::fprintf(stderr, "quenza-host: %s\n", message.toLocal8Bit().constData());
}

// --help is answered before the GUI application exists, so that it works without a display.
bool asksForHelp(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        for (const char *help : {"-h", "-?", "--help", "--help-all"})
            if (std::strcmp(argv[i], help) == 0)
                return true;
    return false;
}

int printHelp(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenza-host"));
    QCommandLineParser parser;
    host::describeOptions(parser);
    parser.process(application); // prints the help and ends the process
    return 0;
}

// Without a user code or a credential the person signs on here; the module receives the one-time
// ticket, never the password. Without a company the user signs on with the rights the server
// gives them. Returns the exit status when the host cannot go on, else 0.
int signOnWhereNeeded(host::HostOptions &options) {
    if (host::needsSignOn(options.texts)) {
        if (options.quitAfterScreenshot) {
            complain(QStringLiteral("no user code or credential given, and no one to ask for them"));
            return 2;
        }
        const host::SessionTexts texts = options.texts;
        QString companyRights;
        host::SignOnDialog signOn(
            [&texts, &companyRights](const QString &user, const QString &password) {
                host::IssuedTicket issued = host::issueTicket(texts, user, password);
                companyRights = issued.companyRights;
                return issued.ticket;
            },
            texts.codigoUsuario);
        if (signOn.exec() != QDialog::Accepted)
            return 1;
        options.texts.codigoUsuario = signOn.user();
        options.texts.datoLogin3 = signOn.ticket();
        if (options.texts.empresaTipoUsuario.trimmed().isEmpty()) {
            if (companyRights.isEmpty()) {
                complain(QStringLiteral("%1 has rights in no company of the application server; the administrator "
                                        "grants them with: quenza-appserver grant %1 COMPANY CSS")
                             .arg(signOn.user()));
                return 1;
            }
            options.texts.empresaTipoUsuario = companyRights;
        }
    }
    if (options.texts.empresaTipoUsuario.trimmed().isEmpty()) {
        complain(QStringLiteral("no company given: pass --company-user-type (e.g. 1CSS), or leave out the credential "
                                "so that the host signs on and asks the server"));
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (asksForHelp(argc, argv))
        return printHelp(argc, argv);
    quenza::pinLocalTimeZone();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quenza-host"));

    host::HostOptions options;
    try {
        QCommandLineParser parser;
        host::describeOptions(parser);
        parser.process(application);
        options = host::readOptions(parser, ProfileFile(host::hostIniPath()), host::defaultModulePath());
    } catch (const std::exception &error) {
        complain(messageOf(error));
        return 2;
    }

    // Ctrl-C and SIGTERM close the windows: the module ends and the event loop returns normally.
    // A dialog the module has open is closed first, and the host only once the module's code has
    // left that dialog: its library must not be released under its running code.
    host::StopSignals stopSignals;
    bool stopping = false;
    std::function<void()> closeWhenNoDialogIsOpen = [&closeWhenNoDialogIsOpen] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            dialog->close();
            QTimer::singleShot(0, qApp, [&closeWhenNoDialogIsOpen] { closeWhenNoDialogIsOpen(); });
            return;
        }
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    };
    QObject::connect(&stopSignals, &host::StopSignals::stopRequested, &application, [&] {
        stopping = true;
        closeWhenNoDialogIsOpen();
    });

    if (const int status = signOnWhereNeeded(options); status != 0)
        return status;

    // Unattended runs report to stderr only: no dialog waits for a person, neither the host's
    // nor the module's.
    host::HostWindow::ErrorReporter unattended;
    host::HeadlessPrompts headlessPrompts;
    std::optional<ScopedPrompts> headless;
    if (options.quitAfterScreenshot) {
        unattended = [](const QString &message) { complain(message); };
        qputenv("QUENZA_UNATTENDED", "1");
        headless.emplace(headlessPrompts);
    }
    host::HostWindow window(unattended);
    window.show();
    if (!window.loadModule(options.modulePath, options.texts))
        return 1;
    if (stopping) // asked to stop while the module was starting
        return 0;

    int status = 0;
    if (!options.screenshotPath.isEmpty()) {
        QTimer::singleShot(0, &window, [&] {
            if (window.saveScreenshot(options.screenshotPath)) {
                std::printf("%s\n", options.screenshotPath.toLocal8Bit().constData());
                std::fflush(stdout);
            } else {
                status = 1;
            }
            if (options.quitAfterScreenshot)
                window.close();
        });
    }
    const int loopStatus = application.exec();
    // A headless run fails when the module reported an error, even if its window came up.
    if (const int errors = unattended::errorsReported(); errors > 0) {
        complain(QStringLiteral("the module reported %1 error(s); see above").arg(errors));
        return 1;
    }
    return status ? status : loopStatus;
}
