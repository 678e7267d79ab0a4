// Regional offices over a WAN: many workstations, each a network namespace whose link to the
// company server is delayed (and may lose packets), run the client load against the TLS daemon on
// PostgreSQL. Prints the round trips counted at the daemon, the time to the signed-on window
// against an undelayed workstation of the same run, and for the load: calls, failures, wrong
// results, lost applies and the median and 95th percentile of each kind of call.
//
//   bench_wan [--workstations N] [--rtt MS] [--jitter MS] [--loss PERCENT] [--seconds S] [--copiar]
//
// --copiar also runs Copiar from a delayed workstation over a link with 2% loss, cut for 10 s in
// the middle of a file, against an FTP server on the server host, and prints what it took.
//
// Needs root, iproute2, nftables, vde2 and PostgreSQL (the `quenza` script installs them).

#include "controls/ZsCmCod.h"
#include "data/USClientDataSet.h"
#include "platform/Errors.h"
#include "support/TestEnvironment.h"
#include "support/wan/WanAppServer.h"
#include "support/wan/WanFileSite.h"
#include "support/wan/WanLossyCopiar.h"
#include "support/wan/WanNetwork.h"
#include "support/wan/WanWindow.h"
#include "support/wan/WanWorkstation.h"
#include "transfer/UVaZeduv.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

using namespace quenza;
using namespace quenza::test;

namespace {

struct Figures {
    std::mutex mutex;
    std::map<std::string, std::vector<double>> milliseconds; // by kind of call
    long failedCalls = 0;
    long wrongResults = 0;
    long lostApplies = 0;
    long postsAcknowledged = 0;
    long numbersTaken = 0;             // numbers the server handed out and confirmed
    long takesFailed = 0;              // takes that failed (the number is taken again)
    std::map<int, int> timesHandedOut; // by number: more than once is a duplicate
    long resumptions = 0;
    QStringList firstProblems;

    void record(const std::string &kind, double ms) {
        std::lock_guard lock(mutex);
        milliseconds[kind].push_back(ms);
    }
    void problem(const QString &what, long Figures::*counter) {
        std::lock_guard lock(mutex);
        ++(this->*counter);
        if (firstProblems.size() < 5)
            firstProblems.append(what);
    }
};

template <typename Work> auto timed(Figures &figures, const std::string &kind, Work &&work) {
    QElapsedTimer clock;
    clock.start();
    if constexpr (std::is_void_v<decltype(work())>) {
        work();
        figures.record(kind, double(clock.nsecsElapsed()) / 1e6);
    } else {
        auto result = work();
        figures.record(kind, double(clock.nsecsElapsed()) / 1e6);
        return result;
    }
}

double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size() - 1) + 0.5))];
}

// One workstation's load until the deadline: open its notes, post one more with AutoApply, read
// them back and check they are exactly the ones it knows stored. A call that fails is counted and
// the step is tried again; a post whose answer was lost is looked for before it is posted again.
void workstationLoad(const WanNetwork &network, const QString &serverAddress, int index,
                     std::chrono::steady_clock::time_point deadline, Figures &figures) {
    const InHost inside(network, index);
    WanWorkstation station(serverAddress, QStringLiteral("FrmBanco%1").arg(index));
    for (int attempt = 0;; ++attempt) {
        try {
            timed(figures, "sign-on", [&] { station.signOn(); });
            break;
        } catch (const std::exception &error) {
            if (attempt == 20 || std::chrono::steady_clock::now() > deadline)
                return figures.problem(QStringLiteral("sign-on: ") + messageOf(error), &Figures::failedCalls);
            figures.problem(QStringLiteral("sign-on: ") + messageOf(error), &Figures::failedCalls);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    QList<int> acknowledged; // posts the server answered
    int next = 1;
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            timed(figures, "dataset open", [&] { station.openNotes(); });
            timed(figures, "AutoApply post", [&] { station.appendNotes(next, 1); });
            acknowledged.append(next);
            ++next;
            {
                std::lock_guard lock(figures.mutex);
                ++figures.postsAcknowledged;
            }
            const QList<int> stored = timed(figures, "read back", [&] { return station.storedNotes(); });
            try {
                const int number = timed(figures, "consecutive number", [&] { return station.takeConsecutive(); });
                std::lock_guard lock(figures.mutex);
                ++figures.numbersTaken;
                ++figures.timesHandedOut[number];
            } catch (const std::exception &) {
                std::lock_guard lock(figures.mutex);
                ++figures.takesFailed;
                throw;
            }
            if (stored != acknowledged)
                figures.problem(QStringLiteral("workstation %1 read %2 notes, %3 acknowledged")
                                    .arg(index)
                                    .arg(stored.size())
                                    .arg(acknowledged.size()),
                                &Figures::wrongResults);
        } catch (const std::exception &error) {
            figures.problem(QStringLiteral("workstation %1: ").arg(index) + messageOf(error), &Figures::failedCalls);
            // The post of `next` may have been stored before its answer was lost.
            try {
                if (station.storedNotes().contains(next)) {
                    acknowledged.append(next);
                    ++next;
                }
            } catch (const std::exception &) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
    }
    try {
        const QList<int> stored = station.storedNotes();
        for (int note : std::as_const(acknowledged))
            if (!stored.contains(note))
                figures.problem(QStringLiteral("workstation %1 lost note %2").arg(index).arg(note),
                                &Figures::lostApplies);
    } catch (const std::exception &error) {
        figures.problem(QStringLiteral("final read: ") + messageOf(error), &Figures::failedCalls);
    }
    std::lock_guard lock(figures.mutex);
    figures.resumptions += station.resumptions();
}

// The requests the daemon received for one workstation's dataset open and for one AutoApply post,
// from a delayed host, after its sign-on.
struct DatasetRequests {
    QStringList open;
    QStringList post;
};

DatasetRequests datasetRequests(const WanNetwork &network, int host, const WanAppServer &server) {
    const InHost inside(network, host);
    const QList<int> before = server.trafficBySession().keys();
    const auto calls = [&] {
        QStringList found;
        const auto traffic = server.trafficBySession();
        for (auto session = traffic.cbegin(); session != traffic.cend(); ++session)
            if (!before.contains(session.key()))
                found += session.value().calls;
        return found;
    };
    WanWorkstation station(server.address(), QStringLiteral("FrmSonda"));
    station.signOn();
    const QStringList signedOn = calls();
    station.openNotes();
    const QStringList opened = calls();
    station.appendNotes(1, 1);
    const QStringList posted = calls();
    return {opened.mid(signedOn.size()), posted.mid(opened.size())};
}

// A window's traffic without what it sends as it closes.
WanAppServer::Traffic signOnPart(WanAppServer::Traffic traffic) {
    while (!traffic.calls.isEmpty() && (traffic.calls.last() == QLatin1String("release") ||
                                        traffic.calls.last() == QLatin1String("ActualizarSalidas"))) {
        traffic.calls.removeLast();
        traffic.ports.removeLast();
    }
    return traffic;
}

// Loads the module's window through its entry point from inside `host`; returns the seconds to
// the signed-on window.
double signedOnWindow(const WanNetwork &network, int host, const QString &serverAddress) {
    const InHost inside(network, host);
    const WanWindow loaded(serverAddress);
    if (loaded.window().cmbEmpresa->count() != 2)
        throw std::runtime_error("the window did not sign on");
    return loaded.secondsToWindow();
}

} // namespace

int main(int argc, char **argv) {
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/quenza-bench-wan-XXXXXX"));
    const QByteArray base = root.path().toLocal8Bit();
    for (const char *folder : {"home", "home/Quenza", "config", "data", "runtime"})
        QDir().mkpath(root.path() + QLatin1Char('/') + QString::fromLatin1(folder));
    QFile::setPermissions(root.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", base + "/home");
    qputenv("QUENZA_HOME", base + "/home/Quenza");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_RUNTIME_DIR", base + "/runtime");
    qputenv("QUENZA_UNATTENDED", "1");
    qputenv("QUENZA_ERROR_LOG", base + "/errors.log");
    qputenv("QUENZA_CALL_TIMEOUT", "30");
    qputenv("QUENZA_CONNECT_TIMEOUT", "10");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    setPrivateRoot(root.path());
    QApplication application(argc, argv);

    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("workstations"), QStringLiteral("workstations"), QStringLiteral("N"), QStringLiteral("50")},
         {QStringLiteral("rtt"), QStringLiteral("round trip"), QStringLiteral("MS"), QStringLiteral("80")},
         {QStringLiteral("jitter"), QStringLiteral("jitter"), QStringLiteral("MS"), QStringLiteral("0")},
         {QStringLiteral("loss"), QStringLiteral("loss"), QStringLiteral("PERCENT"), QStringLiteral("0")},
         {QStringLiteral("seconds"), QStringLiteral("load time"), QStringLiteral("S"), QStringLiteral("60")},
         {QStringLiteral("copiar"), QStringLiteral("also the lossy Copiar")}});
    parser.process(application);
    const int workstations = parser.value(QStringLiteral("workstations")).toInt();
    const int rtt = parser.value(QStringLiteral("rtt")).toInt();
    const double loss = parser.value(QStringLiteral("loss")).toDouble();
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();
    const bool withCopiar = parser.isSet(QStringLiteral("copiar"));

    if (const QString reason = WanNetwork::unavailableReason(rtt > 0); !reason.isEmpty()) {
        std::cerr << "bench_wan: no test network: " << reason.toStdString() << std::endl;
        return 2;
    }
    if (const QString reason = WanFileSite::unavailableReason(); withCopiar && !reason.isEmpty()) {
        std::cerr << "bench_wan: no FTP server for Copiar: " << reason.toStdString() << std::endl;
        return 2;
    }
    try {
        WanNetwork::Options options;
        options.workstations = workstations + 1; // host 0 is the undelayed baseline
        options.delayMs = rtt / 2;
        options.jitterMs = parser.value(QStringLiteral("jitter")).toInt() / 2;
        options.directWorkstations = 1;
        QElapsedTimer setUp;
        setUp.start();
        WanNetwork network(options);
        WanAppServer server(network, workstations + 20);
        server.start();
        std::cout << "bench_wan: " << workstations << " workstations at " << rtt << " ms round trip, " << loss
                  << "% loss, " << seconds << " s of load (network made in " << setUp.elapsed() / 1000.0 << " s)"
                  << std::endl;

        // The window's start: round trips and time, undelayed and delayed. The first start of each
        // learns what the window reads (nothing is read ahead yet); the best of three later ones
        // is the usual start.
        const QString readAheadCache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                                       QStringLiteral("/quenza/read-ahead.cbor");
        QFile::remove(readAheadCache);
        const double directFirst = signedOnWindow(network, 0, server.address());
        QFile::remove(readAheadCache);
        const double delayedFirst = signedOnWindow(network, 1, server.address());
        const WanAppServer::Traffic learning = signOnPart(server.trafficBySession().last());
        double direct = 1e9;
        double delayed = 1e9;
        for (int run = 0; run < 3; ++run) {
            direct = std::min(direct, signedOnWindow(network, 0, server.address()));
            delayed = std::min(delayed, signedOnWindow(network, 1, server.address()));
        }
        const WanAppServer::Traffic window = signOnPart(server.trafficBySession().last());
        const DatasetRequests dataset = datasetRequests(network, 1, server);

        // The load's workstations are threads of this one process and would share one read-ahead
        // cache, each learning another's reads; a real workstation keeps its own.
        qputenv("QUENZA_READ_AHEAD", "0");
        for (int host = 1; host <= workstations && loss > 0; ++host)
            network.lose(host, loss);
        Figures figures;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        std::vector<std::thread> threads;
        for (int host = 1; host <= workstations; ++host)
            threads.emplace_back([&, host] {
                try {
                    workstationLoad(network, server.address(), host, deadline, figures);
                } catch (const std::exception &error) {
                    figures.problem(messageOf(error), &Figures::failedCalls);
                }
            });
        for (std::thread &thread : threads)
            thread.join();

        const auto sessions = server.trafficBySession();
        // Every number handed out was taken from the counter, which is past the highest of them; a
        // take whose confirmation was lost leaves a gap, never a number handed out twice.
        const long counter = server
                                 .value(QStringLiteral("SELECT num_cons FROM gn_conse WHERE cod_empr = 1 AND "
                                                       "cod_cons = %1")
                                            .arg(WanAppServer::CounterDocument))
                                 .toLongLong();
        const long duplicates = long(std::count_if(figures.timesHandedOut.begin(), figures.timesHandedOut.end(),
                                                   [](const auto &entry) { return entry.second > 1; }));
        const long highest = figures.timesHandedOut.empty() ? 0 : figures.timesHandedOut.rbegin()->first;
        if (duplicates > 0)
            figures.problem(QStringLiteral("%1 consecutive numbers were handed out twice").arg(duplicates),
                            &Figures::wrongResults);
        if (counter <= highest)
            figures.problem(
                QStringLiteral("the counter holds %1 after number %2 was handed out").arg(counter).arg(highest),
                &Figures::wrongResults);
        const auto signOns = figures.milliseconds.find("sign-on");
        std::cout << "\n| Case | Aim | Figure |\n|---|---|---|\n";
        std::cout << "| Requests of a first window start (daemon), one after another | sign-on with company <= 4 | "
                  << learning.calls.size() << ": " << learning.calls.join(QLatin1Char(' ')).toStdString() << " |\n";
        // The reads after the company choice come on ports of their own when they went out together.
        std::cout << "| Requests of a later window start (daemon) | sign-on with company <= 4 | " << window.calls.size()
                  << ": " << window.calls.join(QLatin1Char(' ')).toStdString() << "; ports";
        for (int port : std::as_const(window.ports))
            std::cout << ' ' << port;
        std::cout << " |\n";
        std::cout << "| Time to the signed-on window, " << rtt << " ms vs 0 ms, first start | <= 0.5 s added | "
                  << delayedFirst << " s vs " << directFirst << " s: " << delayedFirst - directFirst << " s added |\n";
        std::cout << "| Time to the signed-on window, " << rtt << " ms vs 0 ms, later starts | <= 0.5 s added | "
                  << delayed << " s vs " << direct << " s: " << delayed - direct << " s added |\n";
        std::cout << "| Requests of a remote dataset open (daemon) | 1 | " << dataset.open.size() << ": "
                  << dataset.open.join(QLatin1Char(' ')).toStdString() << " |\n";
        std::cout << "| Requests of an AutoApply post (daemon) | 1 | " << dataset.post.size() << ": "
                  << dataset.post.join(QLatin1Char(' ')).toStdString() << " |\n";
        long calls = 0;
        for (const auto &[kind, values] : figures.milliseconds)
            calls += long(values.size());
        std::cout << "| " << workstations << " workstations x " << seconds << " s, " << loss << "% loss"
                  << " | 0 wrong, 0 lost | " << calls << " calls, " << figures.postsAcknowledged << " posts, "
                  << figures.numbersTaken << " consecutive numbers (" << duplicates << " duplicates, "
                  << counter - 1 - long(figures.timesHandedOut.size()) << " gaps, " << figures.takesFailed
                  << " takes failed), " << figures.failedCalls << " failed calls, " << figures.wrongResults
                  << " wrong results, " << figures.lostApplies << " lost applies, " << figures.resumptions
                  << " sessions resumed, " << sessions.size() << " sessions at the daemon |\n";
        for (const auto &[kind, values] : figures.milliseconds)
            std::cout << "| " << kind << " (" << values.size() << ") | p95 printed | p50 " << percentile(values, 0.5)
                      << " ms, p95 " << percentile(values, 0.95) << " ms |\n";
        if (signOns == figures.milliseconds.end())
            std::cout << "| sign-on | | none succeeded |\n";
        for (const QString &problem : std::as_const(figures.firstProblems))
            std::cout << "problem: " << problem.toStdString() << "\n";
        bool copiarWhole = true;
        if (withCopiar) {
            LossyCopiarOptions copiarOptions;
            copiarOptions.cutFileBytes = 4 << 20; // at 80 ms and 2% loss a link carries some 150 KB/s
            // The company server's host also serves the company's FTP.
            const LossyCopiar copiar = runLossyCopiar(network, server, 1, WanNetwork::ServerHost, copiarOptions);
            const LossyCopiarRun &last = copiar.runs.constLast();
            bool truncated = false;
            std::cout << "| Copiar, " << rtt << " ms, 2% loss, 10 s cut at byte " << copiar.cutAtByte << " of "
                      << copiar.cutFileBytes << " | complete, identical, no truncated file | " << copiar.runs.size()
                      << " Copiar(s):";
            for (const LossyCopiarRun &run : copiar.runs) {
                truncated = truncated || !run.wrongFinalFiles.isEmpty();
                std::cout << " " << run.seconds << " s, " << journalBytes(run, LossyCopiar::CutFile)
                          << " bytes of the cut file;";
            }
            copiarWhole = last.complete && last.partialFiles.isEmpty() && !truncated;
            std::cout << (last.complete ? " complete and identical" : " INCOMPLETE")
                      << (truncated ? ", a truncated file under its final name" : ", no truncated file")
                      << (last.partialFiles.isEmpty() ? "" : ", partial files left") << " |\n";
        }
        std::cout << std::flush;
        return figures.wrongResults == 0 && figures.lostApplies == 0 && copiarWhole ? 0 : 1;
    } catch (const std::exception &error) {
        std::cerr << "bench_wan: " << error.what() << std::endl;
        return 2;
    }
}
