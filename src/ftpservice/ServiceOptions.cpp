/*
 * Turns the command line into a ServiceOptions value, or into a message and exit code for the
 * caller to act on. The struct's own initial values serve as the parser's defaults and appear in
 * the help text, so a default is changed in one place. After parsing come the help request, stray
 * arguments and the number ranges, in that order, and the first problem found ends the call.
 */
#include "ftpservice/ServiceOptions.h"

#include <QCommandLineParser>

namespace quenza::ftpservice {

namespace {

// Both bounds are included. Empty text, "80x" and a number too large for int fail the conversion
// and give no value, just as an out-of-range number does.
std::optional<int> numberIn(const QString &text, int lowest, int highest) {
    bool isNumber = false;
    const int value = text.toInt(&isNumber);
    if (!isNumber || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ServiceOptions> ServiceOptions::parse(const QStringList &arguments, QString &message, int &exitCode) {
    ServiceOptions options;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The file-transfer web service: lists directories of FTP servers and downloads files from "
                       "them on behalf of its SOAP clients."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption address({QStringLiteral("a"), QStringLiteral("address")},
                                     QStringLiteral("Address to listen on (default %1).").arg(options.address),
                                     QStringLiteral("address"), options.address);
    const QCommandLineOption port(
        {QStringLiteral("p"), QStringLiteral("port")},
        QStringLiteral("TCP port to listen on; 0 picks a free one (default %1).").arg(options.port),
        QStringLiteral("port"), QString::number(options.port));
    const QCommandLineOption logFile({QStringLiteral("l"), QStringLiteral("log-file")},
                                     QStringLiteral("Append the request log to this file instead of standard error."),
                                     QStringLiteral("file"));
    const QCommandLineOption threads(
        QStringLiteral("threads"),
        QStringLiteral("Requests served at the same time (default %1).").arg(options.threads), QStringLiteral("count"),
        QString::number(options.threads));
    const QCommandLineOption idle(
        QStringLiteral("idle-timeout"),
        QStringLiteral("Seconds an unused FTP connection stays open (default %1).").arg(options.idleTime.count()),
        QStringLiteral("seconds"), QString::number(options.idleTime.count()));
    parser.addOptions({address, port, logFile, threads, idle});

    // Set ahead for the error returns below; help changes it to 0. It stays 2 on success too, so
    // it has meaning only when no options come back.
    exitCode = 2;
    // parse() reports errors through its result, where process() would print them and end the
    // program itself.
    if (!parser.parse(arguments)) {
        message = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        message = parser.helpText();
        exitCode = 0;
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        message = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
        return std::nullopt;
    }
    // value() gives the default when an option is absent, so defaults pass through the same range
    // checks.
    const auto portValue = numberIn(parser.value(port), 0, 65535);
    const auto threadsValue = numberIn(parser.value(threads), 1, 1024);
    // The upper limit is 24 * 3600 = 86400 seconds, one day; the error text below repeats that
    // number and must change with it.
    const auto idleValue = numberIn(parser.value(idle), 1, 24 * 3600);
    if (!portValue || !threadsValue || !idleValue) {
        // With several bad values, only the first is reported, in the order port, threads, idle
        // time.
        message = !portValue      ? QStringLiteral("The port must be a number from 0 to 65535")
                  : !threadsValue ? QStringLiteral("The thread count must be a number from 1 to 1024")
                                  : QStringLiteral("The idle time-out must be a number of seconds from 1 to 86400");
        return std::nullopt;
    }
    options.address = parser.value(address);
    options.port = *portValue;
    // This option has no default, so the value is empty when it is absent, which selects standard
    // error.
    options.logFile = parser.value(logFile);
    options.threads = *threadsValue;
    options.idleTime = std::chrono::seconds(*idleValue);
    return options;
}

} // namespace quenza::ftpservice
