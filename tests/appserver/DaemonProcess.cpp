/*
 * Launches the daemon binary for a test, learns its real port from what it prints, and ends it by
 * signal. start() comes before terminate(), which signals the process id that start() created,
 * while kill() also runs from the destructor.
 */
#include "DaemonProcess.h"

#include "support/TestEnvironment.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace quenza::appserver::test {

namespace {
constexpr int WaitMs = 60'000;
}

DaemonProcess::~DaemonProcess() {
    kill();
}

int DaemonProcess::start(const QString &configFile, const QStringList &extra, int port) {
    m_process.start(quenza::test::builtBinary(QStringLiteral("quenza-appserver")),
                    QStringList{QStringLiteral("serve"), QStringLiteral("--listen"),
                                QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--config"), configFile} +
                        extra);
    static const QRegularExpression serving(QStringLiteral("serving on 127\\.0\\.0\\.1:(\\d+)"));
    QString output;
    // One read may hold only part of the announcement, so the chunks are joined and searched
    // again. WaitMs limits each wait, not the whole start, and the loop also ends when the process
    // exits.
    while (m_process.waitForReadyRead(WaitMs)) {
        output += QString::fromUtf8(m_process.readAllStandardOutput());
        if (const auto match = serving.match(output); match.hasMatch())
            return match.captured(1).toInt();
    }
    ADD_FAILURE() << "the daemon did not start: " << m_process.readAllStandardError().toStdString();
    return 0;
}

bool DaemonProcess::terminate() {
    ::kill(pid_t(m_process.processId()), SIGTERM);
    return m_process.waitForFinished(WaitMs);
}

void DaemonProcess::kill() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(WaitMs);
}

} // namespace quenza::appserver::test
