#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quenza::appserver::test {

// The quenza-appserver daemon as a child process of a test, serving on a loopback port.
class DaemonProcess final {
public:
    DaemonProcess() = default;
    ~DaemonProcess(); // kills a daemon still running

    // Runs `serve --listen 127.0.0.1:PORT --config FILE` plus `extra` (PORT 0: any free port) and
    // waits until it says where it serves; returns that port, or 0 with a test failure.
    int start(const QString &configFile, const QStringList &extra = {}, int port = 0);
    // SIGTERM, then waits for the exit; false when it did not exit in time.
    bool terminate();
    // SIGKILL, as a crash would, then waits for the exit.
    void kill();

    QProcess &process() { return m_process; }

    DaemonProcess(const DaemonProcess &) = delete;
    DaemonProcess &operator=(const DaemonProcess &) = delete;

private:
    QProcess m_process;
};

} // namespace quenza::appserver::test
