// quenza-host: the desktop host that loads the module into its frame. See --help.

#include "host/HostOptions.h"
#include "host/HostWindow.h"
#include "host/SignOnDialog.h"
#include "host/TicketIssuer.h"
#include "platform/Errors.h"
#include "platform/LocalTimeZone.h"
#include "platform/ProfileFile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

using namespace quenza;

int main(int argc, char **argv) {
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
        std::fprintf(stderr, "quenza-host: %s\n", messageOf(error).toLocal8Bit().constData());
        return 2;
    }

    // Without a user code or a credential the person signs on here; the module receives the
    // one-time ticket, never the password.
    if (host::needsSignOn(options.texts)) {
        if (options.quitAfterScreenshot) {
            std::fprintf(stderr, "quenza-host: no user code or credential given, and no one to ask for them\n");
            return 2;
        }
        const host::SessionTexts texts = options.texts;
        host::SignOnDialog signOn(
            [&texts](const QString &user, const QString &password) { return host::issueTicket(texts, user, password); },
            texts.codigoUsuario);
        if (signOn.exec() != QDialog::Accepted)
            return 1;
        options.texts.codigoUsuario = signOn.user();
        options.texts.datoLogin3 = signOn.ticket();
    }

    // Unattended runs report to stderr only: no message box waits for a person.
    host::HostWindow::ErrorReporter unattended;
    if (options.quitAfterScreenshot)
        unattended = [](const QString &message) {
            std::fprintf(stderr, "quenza-host: %s\n", message.toLocal8Bit().constData());
        };
    host::HostWindow window(unattended);
    window.show();
    if (!window.loadModule(options.modulePath, options.texts))
        return 1;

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
    return status ? status : loopStatus;
}
