/*
 * Builds a test network by running ip, nft, vde_switch and wirefilter as child processes, and
 * takes it down the same way. The constructor clears what dead runs left behind, then build()
 * makes the switch namespace, the hosts with their links, the fixed neighbour entries and a ping
 * check. m_namespaces records each namespace as soon as it exists, which lets removeAll() undo a
 * half-built network as well as a finished one. Faults later rewrite one nftables chain per link
 * and leave the devices alone. InHost is separate: it moves a single thread into a host and back.
 */
#include "support/wan/WanNetwork.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdexcept>
#include <unistd.h>

namespace quenza::test {

namespace {

constexpr int CommandTimeoutMs = 30'000;
const QString Switch = QStringLiteral("hub");
const QString NftTable = QStringLiteral("wan");

struct Outcome {
    bool ok = false;
    QString output;
};

// Puts a failure into the outcome instead of throwing, so that probes and clean-up can carry on
// after it. Standard error is merged into the output, which is how the reason reaches the messages
// built from it.
Outcome runCommand(const QStringList &command) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(command.first(), command.mid(1));
    const bool finished = process.waitForFinished(CommandTimeoutMs);
    if (!finished)
        process.kill();
    Outcome outcome;
    outcome.output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // A command that timed out or never started has no valid exit code, so `finished` has to be
    // tested as well.
    outcome.ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return outcome;
}

void run(const QStringList &command) {
    const Outcome outcome = runCommand(command);
    if (!outcome.ok)
        throw std::runtime_error(QStringLiteral("Test network: %1 failed: %2")
                                     .arg(command.join(QLatin1Char(' ')), outcome.output)
                                     .toStdString());
}

// The link's MAC address: fixed per host, so every host can be given its neighbours' statically.
QString macOf(int host) {
    // Two octets carry the number: the server ends in 00:00, workstation 0 in 00:01 and
    // workstation 255 (number 256) in 01:00. The leading 02 marks a locally administered unicast
    // address.
    const int number = host + 1; // the server is 0
    return QStringLiteral("02:18:00:00:%1:%2")
        .arg(number >> 8, 2, 16, QLatin1Char('0'))
        .arg(number & 0xff, 2, 16, QLatin1Char('0'));
}

// Goes from cheap checks to real ones: the user, the tools, then a throwaway namespace with a
// bridge table in it, because a kernel may allow the first and refuse the second. The first
// obstacle found is the answer.
QString computeUnavailableReason(bool withDelay) {
    if (geteuid() != 0)
        return QStringLiteral("network namespaces need root");
    QStringList tools{QStringLiteral("ip"), QStringLiteral("nft")};
    if (withDelay)
        tools << QStringLiteral("vde_switch") << QStringLiteral("wirefilter");
    // The sbin folders are searched too, since a PATH may leave them out.
    for (const QString &tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty() &&
            QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty())
            return tool + QStringLiteral(" is not installed");
    const QString probe = QStringLiteral("q18probe%1").arg(getpid());
    const Outcome made = runCommand({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("add"), probe});
    if (!made.ok)
        return QStringLiteral("this machine refuses network namespaces: ") + made.output;
    const Outcome table = runCommand({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), probe,
                                      QStringLiteral("nft"), QStringLiteral("add table bridge probe")});
    // Deleted before the table's outcome is looked at, so the probe goes away whether nftables
    // worked or not.
    runCommand({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), probe});
    if (!table.ok)
        return QStringLiteral("nftables cannot filter a bridge here: ") + table.output;
    return {};
}

// Ends what the processes started in namespaces of a test process that no longer runs (killed, or
// stopped by a crash before its clean-up) and removes those namespaces; the process id in each
// name tells whose it was.
void removeLeftovers() {
    // From "q18-4121-0a3f2-w0 (id: 3)" the first capture is "q18-4121-0a3f2-", shared by one
    // network's namespaces and its folder, and the second is the owner's process id, 4121.
    static const QRegularExpression ours(QStringLiteral("^(q18-(\\d+)-[0-9a-f]+-)\\S+"));
    const Outcome list = runCommand({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("list")});
    QSet<QString> prefixes;
    for (const QString &line : list.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto match = ours.match(line.trimmed());
        if (!match.hasMatch())
            continue;
        const pid_t owner = pid_t(match.captured(2).toInt());
        // Signal 0 delivers nothing and only asks whether the process exists. Any error but ESRCH
        // still means it does. This process's own networks are skipped for the same reason, and a
        // process id that has been reused keeps an old namespace rather than endangering a live
        // one.
        if (::kill(owner, 0) == 0 || errno != ESRCH)
            continue; // its owner still runs
        const QString ns = line.trimmed().section(QLatin1Char(' '), 0, 0);
        const Outcome pids = runCommand({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("pids"), ns});
        // Text that is no number becomes 0, and kill() with 0 would hit the caller's whole process
        // group; hence the lower bound.
        for (const QString &pid : pids.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (const int id = pid.trimmed().toInt(); id > 1 && id != getpid())
                ::kill(id, SIGKILL);
        runCommand({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), ns});
        prefixes.insert(match.captured(1));
    }
    for (const QString &prefix : std::as_const(prefixes))
        QDir(QDir::tempPath() + QLatin1Char('/') + prefix + QStringLiteral("links")).removeRecursively();
}

} // namespace

// The two answers are kept apart, so a missing wirefilter does not rule out tests without delay.
// The delayed check runs only when it is asked for and the plain network is possible.
QString WanNetwork::unavailableReason(bool withDelay) {
    static const QString plain = computeUnavailableReason(false);
    if (!plain.isEmpty() || !withDelay)
        return plain;
    static const QString delayed = computeUnavailableReason(true);
    return delayed;
}

WanNetwork::WanNetwork(const Options &options)
    : m_prefix(QStringLiteral("q18-%1-%2-")
                   .arg(getpid())
                   .arg(QRandomGenerator::system()->bounded(1 << 20), 5, 16, QLatin1Char('0')))
    , m_workstations(options.workstations) {
    removeLeftovers();
    // A constructor that throws gets no destructor call, so a failed build has to be cleaned up
    // here.
    try {
        build(options);
    } catch (...) {
        removeAll();
        throw;
    }
}

WanNetwork::~WanNetwork() {
    removeAll();
}

QString WanNetwork::hostName(int host) const {
    if (host == ServerHost)
        return m_prefix + QStringLiteral("srv");
    return m_prefix + QStringLiteral("w%1").arg(host);
}

QString WanNetwork::address(int host) const {
    if (host == ServerHost)
        return QStringLiteral("10.218.0.1");
    return QStringLiteral("10.218.%1.%2").arg(1 + host / 250).arg(1 + host % 250);
}

// Kernel interface names hold at most 15 characters, too few for the prefix. Short names do not
// clash because these devices live in the switch's own namespace. The link's nftables chain has
// the same name.
QString WanNetwork::linkName(int host) const {
    return host == ServerHost ? QStringLiteral("ls") : QStringLiteral("l%1").arg(host);
}

QStringList WanNetwork::inHost(int host, const QStringList &arguments) const {
    return QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), hostName(host)} +
           arguments;
}

void WanNetwork::build(const Options &options) {
    m_folder = QDir::tempPath() + QLatin1Char('/') + m_prefix + QStringLiteral("links");
    QDir().mkpath(m_folder);
    const QString hub = m_prefix + Switch;
    // The command is split at every space, so no single argument may contain one.
    const auto ip = [](const QString &ns, const QString &command) {
        run(QStringList{QStringLiteral("ip"), QStringLiteral("-n"), ns} + command.split(QLatin1Char(' ')));
    };
    run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("add"), hub});
    // Recorded right after its creation, so that removeAll() finds it if a later step throws. It
    // must stay the first entry, as the removal goes backwards and takes the switch last.
    m_namespaces.append(hub);
    ip(hub, QStringLiteral("link set lo up"));
    ip(hub, QStringLiteral("link add br0 type bridge"));
    ip(hub, QStringLiteral("link set br0 up"));
    // Faults are rules on the switch, matched on the switch's end of each host's link.
    run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), hub, QStringLiteral("nft"),
         QStringLiteral("add table bridge %1; add chain bridge %1 forward { type filter hook forward priority 0; }")
             .arg(NftTable)});

    for (int host = ServerHost; host < int(m_workstations); ++host) {
        const QString ns = hostName(host);
        const QString link = linkName(host);
        run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("add"), ns});
        m_namespaces.append(ns);
        ip(ns, QStringLiteral("link set lo up"));
        // The far end is created as eth0 directly inside the host's namespace, while the near end
        // stays on the switch under the link's name.
        ip(hub, QStringLiteral("link add %1 type veth peer name eth0 netns %2").arg(link, ns));
        ip(ns, QStringLiteral("link set eth0 address ") + macOf(host));
        ip(ns, QStringLiteral("addr add %1/16 dev eth0").arg(address(host)));
        ip(ns, QStringLiteral("link set eth0 up"));
        // Both directions jump to the link's chain, so a single rule there affects what the host
        // sends and what it receives. An empty chain returns to `forward`, which lets the packet
        // pass. On a delayed link the match happens on the host's own bridge, since the taps have
        // other names.
        run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), hub, QStringLiteral("nft"),
             QStringLiteral("add chain bridge %1 %2; add rule bridge %1 forward iifname %2 jump %2; add rule bridge %1 "
                            "forward oifname %2 jump %2")
                 .arg(NftTable, link)});
        // The server's link is never delayed. With three workstations, a delay and
        // directWorkstations = 1, the server and workstation 0 join br0 directly, and workstations
        // 1 and 2 get the chain below.
        if (host == ServerHost || options.delayMs <= 0 || host < options.directWorkstations) {
            ip(hub, QStringLiteral("link set %1 master br0 up").arg(link));
            continue;
        }
        // host link -> own bridge with tap A -> vde hub -> wirefilter -> tap B -> br0
        const QString own = QStringLiteral("b%1").arg(host);
        const QString tapA = QStringLiteral("a%1").arg(host);
        const QString tapB = QStringLiteral("z%1").arg(host);
        ip(hub, QStringLiteral("link add %1 type bridge").arg(own));
        ip(hub, QStringLiteral("link set %1 master %2 up").arg(link, own));
        ip(hub, QStringLiteral("tuntap add dev %1 mode tap").arg(tapA));
        ip(hub, QStringLiteral("tuntap add dev %1 mode tap").arg(tapB));
        ip(hub, QStringLiteral("link set %1 master %2 up").arg(tapA, own));
        ip(hub, QStringLiteral("link set %1 master br0 up").arg(tapB));
        ip(hub, QStringLiteral("link set %1 up").arg(own));
        const QString socket = m_folder + QStringLiteral("/vde%1").arg(host);
        const QString log = m_folder + QStringLiteral("/link%1.log").arg(host);
        // A delay of 40 with a jitter of 5 is passed as "40+5", and without jitter as "40".
        const QString delay = options.jitterMs > 0 ? QStringLiteral("%1+%2").arg(options.delayMs).arg(options.jitterMs)
                                                   : QString::number(options.delayMs);
        // The switch must be up before wirefilter connects to its socket, hence the &&. The
        // endless sleep keeps wirefilter's input open, and setsid -f lets this command return
        // while the pair runs on. Both stay in the switch's namespace, where removeAll() finds
        // them by process id.
        run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), hub, QStringLiteral("sh"),
             QStringLiteral("-c"),
             QStringLiteral("vde_switch --daemon --hub --tap %1 --sock %2 </dev/null >>%3 2>&1 && "
                            "setsid -f sh -c 'sleep infinity | wirefilter -v %2:tap://%4 -d %5' </dev/null >>%3 2>&1")
                 .arg(tapA, socket, log, tapB, delay)});
    }

    // Static neighbours: the server knows every workstation and each workstation the server, so no
    // address resolution crosses a delayed or lossy link.
    for (int host = 0; host < int(m_workstations); ++host) {
        ip(hostName(ServerHost),
           QStringLiteral("neigh replace %1 lladdr %2 dev eth0 nud permanent").arg(address(host), macOf(host)));
        ip(hostName(host), QStringLiteral("neigh replace %1 lladdr %2 dev eth0 nud permanent")
                               .arg(address(ServerHost), macOf(ServerHost)));
    }
    // The delaying switches take a moment to attach; a ping from each host proves its link carries.
    for (int host = 0; host < int(m_workstations); ++host) {
        Outcome reply;
        // Up to 50 tries, each waiting at most a second for its reply; the last one's output goes
        // into the error.
        for (int attempt = 0; attempt < 50 && !reply.ok; ++attempt)
            reply = runCommand(inHost(host, {QStringLiteral("ping"), QStringLiteral("-c"), QStringLiteral("1"),
                                             QStringLiteral("-W"), QStringLiteral("1"), address(ServerHost)}));
        if (!reply.ok)
            throw std::runtime_error(QStringLiteral("Test network: workstation %1 cannot reach the server: %2")
                                         .arg(host)
                                         .arg(reply.output)
                                         .toStdString());
    }
}

// The flush is what makes a new fault replace the old one. It travels in one nft script with the
// new rule, so the change applies as a whole and no packet passes between the two. An empty rule
// leaves the chain empty, which mends the link.
void WanNetwork::setFault(int host, const QString &rule) {
    const QString link = linkName(host);
    QString script = QStringLiteral("flush chain bridge %1 %2").arg(NftTable, link);
    if (!rule.isEmpty())
        script += QStringLiteral("; add rule bridge %1 %2 %3").arg(NftTable, link, rule);
    run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), m_prefix + Switch,
         QStringLiteral("nft"), script});
}

void WanNetwork::cut(int workstation) {
    setFault(workstation, QStringLiteral("drop"));
}

void WanNetwork::lose(int workstation, double percent) {
    // Rounded to hundredths of a percent: 2 percent becomes 200 of 10000. The chance applies in
    // each direction, so at 2 percent a request and its reply both get through about 96 times in
    // 100.
    const int perTenThousand = int(percent * 100.0 + 0.5);
    setFault(workstation, QStringLiteral("numgen random mod 10000 < %1 drop").arg(perTenThousand));
}

void WanNetwork::mend(int workstation) {
    setFault(workstation, {});
}

void WanNetwork::cutServer() {
    setFault(ServerHost, QStringLiteral("drop"));
}

void WanNetwork::mendServer() {
    setFault(ServerHost, {});
}

// Uses runCommand() rather than run(), so one failed command neither stops the rest nor throws out
// of a noexcept function.
void WanNetwork::removeAll() noexcept {
    // Every process still running in one of our hosts (daemons, the delaying switches) was started
    // by this test; each is ended by its id before its namespace goes.
    for (const QString &ns : std::as_const(m_namespaces)) {
        const Outcome pids = runCommand({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("pids"), ns});
        for (const QString &pid : pids.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = pid.trimmed().toInt(&ok);
            // This process is itself listed while its main thread is inside a host through InHost,
            // so its own id must be spared.
            if (ok && id > 1 && id != getpid())
                ::kill(id, SIGKILL);
        }
    }
    for (auto ns = m_namespaces.crbegin(); ns != m_namespaces.crend(); ++ns)
        runCommand({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), *ns});
    m_namespaces.clear();
    // QDir takes an empty path as the current directory, which must not be deleted.
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

InHost::InHost(const WanNetwork &network, int host) {
    // A network namespace belongs to a thread, so thread-self is read; /proc/self would give the
    // main thread's.
    m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const QByteArray path = (QStringLiteral("/run/netns/") + network.hostName(host)).toLocal8Bit();
    const int target = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (m_home < 0 || target < 0 || setns(target, CLONE_NEWNET) != 0) {
        // Saved first, because close() may overwrite errno before the message is made.
        const int error = errno;
        if (target >= 0)
            ::close(target);
        if (m_home >= 0)
            ::close(m_home);
        throw std::runtime_error(std::string("Cannot enter the test host ") + path.constData() + ": " +
                                 std::strerror(error));
    }
    ::close(target);
}

// Must run on the thread that made the guard, as setns() moves only its caller. Nested guards have
// to end in reverse order, each going back to where it started.
InHost::~InHost() {
    setns(m_home, CLONE_NEWNET);
    ::close(m_home);
}

} // namespace quenza::test
