// quenza-appserver: the application server as a network daemon, and the administrator's tool for
// its databases. Passwords are read from standard input (without echo on a terminal), never from
// the command line, where other users could see them.

#include "appserver/Admin.h"
#include "appserver/ClassIds.h"
#include "appserver/CompanyCommands.h"
#include "appserver/IdleSessions.h"
#include "appserver/ServerConfig.h"
#include "appserver/ServerObject.h"
#include "platform/Errors.h"
#include "platform/LocalTimeZone.h"
#include "platform/QuenzaPaths.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/DispatchServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace quenza;
using namespace quenza::appserver;

// The usage text is in two parts because run() prints the company commands' own usage between
// them.
const char *const UsageHead = R"(usage: quenza-appserver COMMAND [options]

commands:
  add-profile NAME [--driver QSQLITE|QPSQL] [--database FILE|NAME] [--host H] [--port N]
              [--user U] [--options TEXT]
                                    add or replace a database profile (a PostgreSQL password
                                    comes from PGPASSWORD or ~/.pgpass, never from this file)
  init                              create the database tables of the profile
  seed-demo [--folder DIR] [--ftp-host H] [--ftp-port N] [--ftp-user U] [--service-port N]
                                    the demo company, its settings (the file-transfer service
                                    on 127.0.0.1, port 57132 unless given) and the user DEMO;
                                    reads the user's password from standard input
  add-user USER NAME [--mailbox M]  add a user; reads the password from standard input
  passwd USER                       set a user's password from standard input
  add-company CODE NAME [--initials I] [--nit N] [--country C]
  grant USER COMPANY LETTERS        user type C, D or A followed by the permission letters (CSS)
  ticket USER                       a one-time sign-on ticket; reads the password from stdin
)";

// The defaults quoted here are plain text; the values in force come from ServerConfig, so a
// changed default must be changed here too.
const char *const UsageTail = R"(  register [--library PATH] [--port N] [--tls]
                                    write the server's classes into the class registry; a
                                    workstation names the daemon's port (default that of the
                                    configuration, 57140) and --tls when it serves HTTPS
  serve [--listen ADDRESS[:PORT]] [--certificate PEM --private-key PEM]
        [--idle-minutes N] [--max-sessions N] [--max-request-mb N]
                                    serve the server object (default 127.0.0.1 and the port
                                    of the configuration, 57140); with a certificate, HTTPS;
                                    a session idle N minutes is released (configuration
                                    SessionIdleMinutes, 30; 0: never), at most N sessions at
                                    once (MaxSessions, 256), requests of at most N MiB
                                    (MaxRequestMegabytes, 64); SIGTERM finishes the calls
                                    that run, then stops
options of every command: --profile NAME (database profile), --config FILE
)";

// Reads one line as a password. The prompt appears only on a terminal and goes to standard error,
// so standard output carries nothing but a command's result, and a script can pipe the password
// in.
QString readSecret(const QString &prompt) {
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::cerr << prompt.toStdString() << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        // Only the echo is switched off in the copy; line editing such as backspace keeps working,
        // and `saved` stays as it was for restoring.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    // getline drops the line end. At end of input the line stays empty and is refused below.
    std::getline(std::cin, line);
    if (terminal) {
        // Restored before the check that may throw, so a refused password does not leave the
        // terminal silent.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The user's Enter was not echoed either, so the line is ended here.
        std::cerr << '\n';
    }
    const QString secret = QString::fromStdString(line);
    if (secret.isEmpty())
        throw Error(QStringLiteral("No password given on standard input"));
    return secret;
}

// Refuses empty text, trailing characters ("12x") and numbers beyond int. `what` names the value
// in the message: "port is not a number: 12x". Ranges are left to the caller.
int toNumber(const QString &text, const char *what) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("%1 is not a number: %2").arg(QString::fromLatin1(what), text));
    return value;
}

// The values serve() works with, after run() has merged the command line with the configuration
// and checked them. The zeros are no defaults: run() refuses 0 for the sessions and the request
// size.
struct ServeOptions {
    QString listen;
    QString certificate;
    QString privateKey;
    int idleMinutes = 0;
    int maxSessions = 0;
    int maxRequestMegabytes = 0;
};

// Builds the server, then holds the calling thread until SIGINT or SIGTERM arrives. Everything
// that can be refused about the address is refused before a signal mask is changed or a port
// opened.
void serve(const ServerConfig &config, const ServeOptions &serveOptions) {
    automation::DispatchServer::Options options;
    // The configured port stands unless --listen names one of its own below.
    options.port = config.port();
    options.certificateFile = serveOptions.certificate;
    options.privateKeyFile = serveOptions.privateKey;
    options.maxSessions = serveOptions.maxSessions;
    // MiB to bytes: 64 << 20 is 67108864. The value is widened first, as 2048 << 20 no longer fits
    // an int.
    options.maxFrameBytes = qsizetype(serveOptions.maxRequestMegabytes) << 20;
    options.maxPendingPerAddress = config.maxUnsignedPerAddress();
    options.logRequests = qEnvironmentVariableIsSet("QUENZA_LOG_REQUESTS");
    const QString &listen = serveOptions.listen;
    if (!listen.isEmpty()) {
        const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
        options.address = colon < 0 ? listen : listen.left(colon);
        if (colon >= 0)
            options.port = toNumber(listen.mid(colon + 1), "port");
    }
    // Sign-on requests carry passwords: beyond this machine they travel only inside TLS.
    const QHostAddress address(options.address);
    // QHostAddress parses numeric addresses only, so the name localhost is compared as text. Any
    // other host name counts as reachable from outside and needs a certificate.
    const bool loopback =
        address.isLoopback() || options.address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    if (!loopback && options.certificateFile.isEmpty())
        throw Error(QStringLiteral("Serving on %1 without TLS would send passwords in the clear; give --certificate "
                                   "and --private-key, or listen on 127.0.0.1")
                        .arg(options.address));
    // Blocked before the serving threads start, so that they inherit the mask and the signals
    // reach only the sigwait below, which stops the server in order.
    sigset_t signals;
    sigemptyset(&signals);
    // SIGINT is treated like SIGTERM, so Ctrl+C on a terminal takes the same orderly way out.
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a peer that has gone (OpenSSL writes with write(), not send(MSG_NOSIGNAL)) fails
    // with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Each session's object opens its own database connection; an idle one is released.
    IdleSessions idleSessions(std::chrono::minutes(serveOptions.idleMinutes));
    // Declared after idleSessions, so it is destroyed first: the factory below holds a reference
    // to idleSessions and must not outlive it. The configuration is captured as a copy of the
    // factory's own.
    automation::DispatchServer server(
        [config, &idleSessions](const QString &classId, const QString &peer) -> std::unique_ptr<automation::Dispatch> {
            // The class is checked before any session object is made for the peer.
            if (!isServerClassId(classId))
                throw Error(QStringLiteral("This server serves no class ") + classId);
            // track() receives a function that makes the object, not a finished one. The `config`
            // it refers to is the copy held by the outer lambda.
            return idleSessions.track([&config, &peer] { return std::make_unique<ServerObject>(config, peer); });
        },
        options);
    server.start();
    // Printed only after start() has returned, with the port the server itself reports. std::endl
    // flushes, so a process that reads this output sees the line at once.
    std::cout << "quenza-appserver: serving on " << options.address.toStdString() << ':' << server.port() << std::endl;
    int received = 0;
    // Waits without using the processor. It depends on the mask set above: a signal that was not
    // blocked would end the process by its default action instead of being returned here.
    sigwait(&signals, &received);
    // Stops accepting, lets the calls in progress finish and answer, then releases every session
    // (an apply that had not finished by then has committed or rolled back as a whole).
    std::cout << "quenza-appserver: stopping" << std::endl;
    // Called while idleSessions still exists, since the sessions being released were made through
    // it.
    server.stop();
}

// The in-process server library of this binary: in the build tree's lib/, or in the
// installation's <libdir>/quenza/.
QString inprocLibraryBesideBinary() {
    // Paths start from the binary's own folder, so the result does not depend on the current
    // directory.
    const QString binaries = QCoreApplication::applicationDirPath();
    const QStringList candidates{
        binaries + QStringLiteral("/../lib/libZVaZeduvBD.so"),
        binaries + QStringLiteral("/../") + QStringLiteral(QUENZA_INSTALL_LIBDIR) +
            QStringLiteral("/quenza/libZVaZeduvBD.so"),
    };
    // The build tree is tried first, so a binary run from there takes its own library even if one
    // is also found at the installation path.
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    throw Error(QStringLiteral("The in-process server library is in none of %1; give it with --library")
                    .arg(candidates.join(QStringLiteral(", "))));
}

// Writes two entries: one for the class loaded from a library into the client's process, and one
// for the class reached through the daemon's port. Only the second uses `port` and `tls`.
void registerClasses(const ServerConfig &config, const QString &library, int port, bool tls) {
    automation::ClassRegistry registry = automation::ClassRegistry::open();
    automation::ClassEntry local;
    local.classId = LocalServerClassId;
    local.progId = LocalServerProgId;
    // Stored as an absolute path because readers of the registry may run in another directory.
    // cleanPath also folds the search result, so "/opt/q/bin/../lib/x.so" becomes
    // "/opt/q/lib/x.so".
    local.inprocLibrary = QDir::cleanPath(QFileInfo(library).absoluteFilePath());
    local.factorySymbol = QString::fromLatin1(automation::DefaultFactorySymbol);
    registry.write(local);
    automation::ClassEntry classic;
    classic.classId = ClassicServerClassId;
    classic.progId = ClassicServerProgId;
    // 0 means that no --port was given, and the configuration's port is used.
    classic.remotePort = port > 0 ? port : config.port();
    classic.remoteTls = tls;
    registry.write(classic);
    std::cout << "quenza-appserver: registered in " << registry.filePath().toStdString() << std::endl;
}

// Parses the command line, carries out one command and returns the exit code: 0 for success, 2
// when no command was named. Every failure is thrown as an exception and becomes 1 in main(). Each
// command checks its argument count before it does anything else, so a mistyped call changes
// nothing and asks for no password.
int run(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("what to do"));
    // One option list serves all commands, so the parser accepts an option with a command that
    // does not use it. --port, for instance, is read by both register and add-profile.
    const QList<QCommandLineOption> options{
        {QStringLiteral("profile"), QString(), QStringLiteral("name")},
        {QStringLiteral("config"), QString(), QStringLiteral("file")},
        {QStringLiteral("folder"), QString(), QStringLiteral("dir")},
        {QStringLiteral("ftp-host"), QString(), QStringLiteral("host")},
        {QStringLiteral("ftp-port"), QString(), QStringLiteral("port")},
        {QStringLiteral("ftp-user"), QString(), QStringLiteral("user")},
        {QStringLiteral("service-port"), QString(), QStringLiteral("port")},
        {QStringLiteral("mailbox"), QString(), QStringLiteral("address")},
        {QStringLiteral("initials"), QString(), QStringLiteral("text")},
        {QStringLiteral("nit"), QString(), QStringLiteral("number")},
        {QStringLiteral("country"), QString(), QStringLiteral("code")},
        {QStringLiteral("library"), QString(), QStringLiteral("path")},
        {QStringLiteral("port"), QString(), QStringLiteral("port")},
        {QStringLiteral("listen"), QString(), QStringLiteral("address")},
        {QStringLiteral("certificate"), QString(), QStringLiteral("pem")},
        {QStringLiteral("private-key"), QString(), QStringLiteral("pem")},
        {QStringLiteral("tls"), QString()},
        {QStringLiteral("idle-minutes"), QString(), QStringLiteral("minutes")},
        {QStringLiteral("max-sessions"), QString(), QStringLiteral("count")},
        {QStringLiteral("max-request-mb"), QString(), QStringLiteral("megabytes")},
        {QStringLiteral("driver"), QString(), QStringLiteral("driver")},
        {QStringLiteral("database"), QString(), QStringLiteral("database")},
        {QStringLiteral("host"), QString(), QStringLiteral("host")},
        {QStringLiteral("user"), QString(), QStringLiteral("user")},
        {QStringLiteral("options"), QString(), QStringLiteral("text")},
    };
    parser.addOptions(options);
    // These share the parser with the list above, so their names must differ: QCommandLineParser
    // refuses an option whose name is already taken.
    parser.addOptions(companyCommandOptions());
    parser.addHelpOption();
    // parse() only reports errors, while process() would print and exit by itself. That is why
    // --help is handled by hand below.
    if (!parser.parse(arguments))
        throw Error(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(QStringLiteral("help")) || positional.isEmpty()) {
        std::cout << UsageHead << CompanyCommandsUsage << UsageTail;
        // Asking for help is a success; leaving out the command prints the same text but returns
        // 2, so a script notices.
        return positional.isEmpty() && !parser.isSet(QStringLiteral("help")) ? 2 : 0;
    }
    const QString command = positional.first();
    // `count` leaves out the command itself: "grant DEMO 1 CSS" has four positional arguments and
    // passes need(3). Surplus arguments are refused as well as missing ones.
    const auto need = [&](qsizetype count) {
        if (positional.size() != count + 1)
            throw Error(QStringLiteral("%1 takes %2 arguments; see --help").arg(command).arg(count));
    };
    // Loaded after the help branch, so that --help works without a readable configuration.
    ServerConfig config = parser.isSet(QStringLiteral("config"))
                              ? ServerConfig::load(parser.value(QStringLiteral("config")))
                              : ServerConfig::load();
    // Empty when not given. It matters only to the commands that go through Admin; serve, register
    // and add-profile do not look at it.
    const QString profile = parser.value(QStringLiteral("profile"));

    if (command == QLatin1String("serve")) {
        need(0);
        // Compares whether each option is present: both or neither pass, one alone is refused.
        if (parser.isSet(QStringLiteral("certificate")) != parser.isSet(QStringLiteral("private-key")))
            throw Error(QStringLiteral("--certificate and --private-key go together"));
        ServeOptions serveOptions;
        serveOptions.listen = parser.value(QStringLiteral("listen"));
        serveOptions.certificate = parser.value(QStringLiteral("certificate"));
        serveOptions.privateKey = parser.value(QStringLiteral("private-key"));
        // isSet() decides, not the value, because 0 is a meaningful answer here: "--idle-minutes
        // 0" switches the release off, while leaving the option out takes the configured minutes.
        serveOptions.idleMinutes = parser.isSet(QStringLiteral("idle-minutes"))
                                       ? toNumber(parser.value(QStringLiteral("idle-minutes")), "idle-minutes")
                                       : config.sessionIdleMinutes();
        serveOptions.maxSessions = parser.isSet(QStringLiteral("max-sessions"))
                                       ? toNumber(parser.value(QStringLiteral("max-sessions")), "max-sessions")
                                       : config.maxSessions();
        serveOptions.maxRequestMegabytes =
            parser.isSet(QStringLiteral("max-request-mb"))
                ? toNumber(parser.value(QStringLiteral("max-request-mb")), "max-request-mb")
                : config.maxRequestMegabytes();
        // Checks the merged values, so a bad number from the configuration is refused just like
        // one from the command line.
        if (serveOptions.idleMinutes < 0 || serveOptions.maxSessions < 1 || serveOptions.maxRequestMegabytes < 1)
            throw Error(QStringLiteral("--idle-minutes is 0 or more, --max-sessions and --max-request-mb 1 or more"));
        // Returns only after a signal has stopped the server.
        serve(config, serveOptions);
        return 0;
    }
    if (command == QLatin1String("register")) {
        need(0);
        // The search runs only without --library, because it throws when it finds nothing.
        const QString library = parser.isSet(QStringLiteral("library")) ? parser.value(QStringLiteral("library"))
                                                                        : inprocLibraryBesideBinary();
        // The 0 passed without --port tells registerClasses to take the configured port.
        registerClasses(config, library,
                        parser.isSet(QStringLiteral("port")) ? toNumber(parser.value(QStringLiteral("port")), "port")
                                                             : 0,
                        parser.isSet(QStringLiteral("tls")));
        return 0;
    }

    if (command == QLatin1String("add-profile")) {
        need(1);
        DatabaseProfile added;
        added.name = positional.at(1);
        // Upper-cased first, so "qpsql" is accepted too.
        added.driver = parser.isSet(QStringLiteral("driver")) ? parser.value(QStringLiteral("driver")).toUpper()
                                                              : QStringLiteral("QSQLITE");
        if (added.driver != QLatin1String("QSQLITE") && added.driver != QLatin1String("QPSQL"))
            throw Error(QStringLiteral("The driver is QSQLITE or QPSQL, not ") + added.driver);
        // Without --database, a SQLite profile named "Main" gets the file main.db in the server's
        // folder.
        added.database = parser.isSet(QStringLiteral("database")) ? parser.value(QStringLiteral("database"))
                                                                  : ServerConfig::serverFolder() + QLatin1Char('/') +
                                                                        added.name.toLower() + QStringLiteral(".db");
        added.host = parser.value(QStringLiteral("host"));
        // Here, too, 0 stands for a port that was not given.
        added.port = parser.isSet(QStringLiteral("port")) ? toNumber(parser.value(QStringLiteral("port")), "port") : 0;
        added.user = parser.value(QStringLiteral("user"));
        added.options = parser.value(QStringLiteral("options"));
        config.saveProfile(added);
        return 0;
    }

    // The commands from here on work on the database of the chosen profile and share this one
    // object.
    Admin admin(config, profile);
    if (command == QLatin1String("init")) {
        need(0);
        admin.initDatabase();
    } else if (command == QLatin1String("seed-demo")) {
        need(0);
        // DemoSettings brings its own defaults; an option overwrites a field only when it was
        // given.
        Admin::DemoSettings demo;
        demo.folder = parser.isSet(QStringLiteral("folder")) ? parser.value(QStringLiteral("folder"))
                                                             : paths::underHome(QStringLiteral("Demo"));
        if (parser.isSet(QStringLiteral("ftp-host")))
            demo.ftpHost = parser.value(QStringLiteral("ftp-host"));
        if (parser.isSet(QStringLiteral("ftp-port")))
            demo.ftpPort = toNumber(parser.value(QStringLiteral("ftp-port")), "ftp-port");
        if (parser.isSet(QStringLiteral("ftp-user")))
            demo.ftpUser = parser.value(QStringLiteral("ftp-user"));
        if (parser.isSet(QStringLiteral("service-port")))
            demo.servicePort = toNumber(parser.value(QStringLiteral("service-port")), "service-port");
        // Asked for last, so a wrong port number fails before the user has typed a password.
        demo.password = readSecret(QStringLiteral("Password of DEMO: "));
        admin.seedDemo(demo);
    } else if (command == QLatin1String("add-user")) {
        need(2);
        // The argument count has been checked by now, so the prompt appears only for a complete
        // command.
        admin.addUser(positional.at(1), positional.at(2), readSecret(QStringLiteral("Password: ")),
                      parser.value(QStringLiteral("mailbox")));
    } else if (command == QLatin1String("passwd")) {
        need(1);
        admin.setPassword(positional.at(1), readSecret(QStringLiteral("New password: ")));
    } else if (command == QLatin1String("add-company")) {
        need(2);
        const QString nit = parser.value(QStringLiteral("nit"));
        admin.addCompany(
            toNumber(positional.at(1), "company"), positional.at(2), parser.value(QStringLiteral("initials")),
            nit.isEmpty() ? 0.0 : nit.toDouble(),
            parser.isSet(QStringLiteral("country")) ? toNumber(parser.value(QStringLiteral("country")), "country") : 1);
    } else if (command == QLatin1String("grant")) {
        need(3);
        // The letters go on as one word, the user type first: in "CSS" the type is C and the
        // permissions are SS.
        admin.grant(positional.at(1), toNumber(positional.at(2), "company"), positional.at(3));
    } else if (command == QLatin1String("ticket")) {
        need(1);
        // The ticket is the only thing written to standard output, as the prompt goes to standard
        // error, so a script can capture it directly.
        std::cout << admin.issueTicket(positional.at(1), readSecret(QStringLiteral("Password: "))).toStdString()
                  << std::endl;
    } else if (!runCompanyCommand(positional, parser, admin, readSecret)) {
        // Reached only when runCompanyCommand() has returned false as well; it is tried last, so a
        // command name handled above never gets to it. It is given readSecret so that its commands
        // can read passwords in the same way.
        throw Error(QStringLiteral("Unknown command %1; see --help").arg(command));
    }
    return 0;
}

} // namespace

// Turns whatever run() throws into one line on standard error and exit code 1, so that standard
// output stays free of error text.
int main(int argc, char **argv) {
    // Done first, before the Qt application exists and before serve() starts any thread.
    pinLocalTimeZone();
    // Must exist before run(): the arguments and the binary's folder are both asked of
    // QCoreApplication.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenza-appserver"));
    try {
        return run(QCoreApplication::arguments());
    } catch (const std::exception &error) {
        std::cerr << "quenza-appserver: " << messageOf(error).toStdString() << std::endl;
        return 1;
    }
}
