#pragma once

#include <QObject>

class QSocketNotifier;

namespace quenza::host {

// Turns SIGINT and SIGTERM into a signal of the event loop, so that Ctrl-C or a service stop
// closes the host window and ends the module in order instead of leaving static objects to be
// torn down by exit(). One instance per process; the default actions come back when it goes.
class StopSignals final : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

Q_SIGNALS:
    void stopRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier;
};

} // namespace quenza::host
