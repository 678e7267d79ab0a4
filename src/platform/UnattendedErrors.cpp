/*
 * Counts each reported error and prints it to standard error, then appends it to a log file when
 * the environment names one. A log that cannot be opened is passed over, since by then the error
 * is already counted and printed.
 */
#include "platform/UnattendedErrors.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cstdio>

namespace quenza::unattended {

namespace {
// Atomic, so that reports from several threads are all counted.
std::atomic<int> reported{0};
}

bool active() {
    return qEnvironmentVariableIsSet("QUENZA_UNATTENDED");
}

void reportError(const QString &kind, const QString &title, const QString &message) {
    ++reported;
    std::fprintf(stderr, "error [%s] %s: %s\n", kind.toLocal8Bit().constData(), title.toLocal8Bit().constData(),
                 message.toLocal8Bit().constData());
    const QString logFile = qEnvironmentVariable("QUENZA_ERROR_LOG");
    if (logFile.isEmpty())
        return;
    QFile log(logFile);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QJsonObject entry{
        {QStringLiteral("kind"), kind}, {QStringLiteral("title"), title}, {QStringLiteral("message"), message}};
    // Compact JSON escapes line breaks within the texts, which keeps each entry on one line.
    log.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

int errorsReported() {
    return reported;
}

} // namespace quenza::unattended
