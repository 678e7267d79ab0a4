#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quenza::ftpservice {

// The daemon's command line.
struct ServiceOptions {
    QString address = QStringLiteral("127.0.0.1");
    int port = 57132; // 0: a port the system picks, printed on start
    QString logFile;  // empty: standard error
    int threads = 16;
    std::chrono::seconds idleTime{60};

    // Parses the arguments (argv[0] first). On --help, --version or an error, fills `message` and
    // `exitCode` and returns no options.
    static std::optional<ServiceOptions> parse(const QStringList &arguments, QString &message, int &exitCode);
};

} // namespace quenza::ftpservice
