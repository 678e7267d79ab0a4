// quenza-ftpservice: the file-transfer web service daemon.
#include "ftpservice/FtpService.h"
#include "ftpservice/RequestLog.h"
#include "ftpservice/ServiceOptions.h"
#include "ftpservice/SoapEndpoint.h"

#include "platform/Errors.h"

#include <QCoreApplication>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <thread>

using namespace quenza::ftpservice;

namespace {

// SIGINT and SIGTERM are blocked in every thread and taken by this one, which stops the server;
// the main thread then leaves serve() and shuts down in order. A stop that comes before the
// server runs would be lost, so it is repeated until serving has ended.
std::thread stopOnSignal(SoapEndpoint &endpoint, const sigset_t &signals, const std::atomic<bool> &served,
                         RequestLog &log) {
    return std::thread([&endpoint, signals, &served, &log] {
        int received = 0;
        sigwait(&signals, &received);
        if (received != SIGUSR1)
            log.note(QStringLiteral("stopping on signal %1").arg(received));
        while (!served) {
            endpoint.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

int run(const ServiceOptions &options) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1); // sent to ourselves when serving ends for another reason
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a peer that has gone fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<RequestLog> log =
        options.logFile.isEmpty() ? std::make_unique<RequestLog>() : std::make_unique<RequestLog>(options.logFile);
    FtpService service(options.idleTime);
    SoapEndpoint endpoint(service, *log, options.threads);
    const int port = endpoint.bind(options.address, options.port);
    if (port < 0) {
        std::fprintf(stderr, "quenza-ftpservice: cannot listen on %s port %d\n", qPrintable(options.address),
                     options.port);
        return 1;
    }
    std::printf("listening on %s:%d%s\n", qPrintable(options.address), port, SoapEndpoint::path);
    std::fflush(stdout);
    log->note(QStringLiteral("listening on %1:%2").arg(options.address).arg(port));

    std::atomic<bool> served = false;
    std::thread signalWaiter = stopOnSignal(endpoint, signals, served, *log);
    endpoint.serve();
    served = true;
    pthread_kill(signalWaiter.native_handle(), SIGUSR1);
    signalWaiter.join();
    log->note(QStringLiteral("stopped"));
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenza-ftpservice"));
    QString message;
    int exitCode = 0;
    const auto options = ServiceOptions::parse(QCoreApplication::arguments(), message, exitCode);
    if (!options) {
        std::fprintf(exitCode == 0 ? stdout : stderr, "%s\n", qPrintable(message));
        return exitCode;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = 1;
    try {
        status = run(*options);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "quenza-ftpservice: %s\n", error.what());
    }
    curl_global_cleanup();
    return status;
}
