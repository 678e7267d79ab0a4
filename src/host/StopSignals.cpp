/*
 * Carries a signal number from the handler through a socket pair to the event loop, where
 * readSignal() emits it as stopRequested.
 */
#include "host/StopSignals.h"

#include "platform/Errors.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quenza::host {

namespace {

// [0] is read by the event loop, [1] written by the handler: write() is safe in a signal handler.
int wakeUp[2] = {-1, -1};
constexpr int stopSignals[] = {SIGINT, SIGTERM};

void onSignal(int number) {
    // write() may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(wakeUp[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(QObject *parent)
    : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeUp) != 0)
        throw OSError::fromErrno(QStringLiteral("Cannot watch for the stop signals"));
    ::fcntl(wakeUp[1], F_SETFL, O_NONBLOCK);
    // The pair and its notifier exist before the handlers are installed, so the first signal
    // already has somewhere to go.
    m_notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : stopSignals)
        ::sigaction(number, &action, nullptr);
}

StopSignals::~StopSignals() {
    // The default actions return first: a handler still installed would write to a closed
    // descriptor.
    for (int number : stopSignals)
        std::signal(number, SIG_DFL);
    // The notifier must stop watching the descriptor before it is closed.
    delete m_notifier;
    ::close(wakeUp[0]);
    ::close(wakeUp[1]);
    wakeUp[0] = wakeUp[1] = -1;
}

void StopSignals::readSignal() {
    unsigned char byte = 0;
    if (::read(wakeUp[0], &byte, 1) == 1)
        Q_EMIT stopRequested(byte);
}

} // namespace quenza::host
