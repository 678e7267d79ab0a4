/*
 * Sets up a seeded company database, runs the application server's daemon on it inside the
 * network's server host, and turns the daemon's logs into per-session traffic. The constructor
 * prepares the ini file, the rows and the class registration, but the daemon runs only after
 * start(). A temporary folder holds the ini file and the output of each run, and the run counter
 * names those files, so a test may kill the daemon and start it again without losing earlier
 * traffic. Database helpers reload the ini file and connect on their own, independent of the
 * daemon.
 */
#include "support/wan/WanAppServer.h"

#include "appserver/Admin.h"
#include "appserver/ClassIds.h"
#include "appserver/Database.h"
#include "appserver/ServerConfig.h"
#include "platform/automation/ClassRegistry.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace quenza::test {

namespace {

// A session's server object keeps a connection of its own and opens more for some calls; the
// database refuses connections beyond its limit, which would fail calls under load.
constexpr int DatabaseConnectionsPerSession = 3;
// 600 waits of 50 ms bound the start at about 30 seconds.
constexpr int StartAttempts = 600; // x 50 ms: the daemon's first start includes its TLS set-up

// A file that cannot be opened reads as empty, so polling an output file that does not exist yet
// looks the same as one with nothing in it.
QString readAll(const QString &file) {
    QFile log(file);
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace

// The cluster's limit is three connections a session plus 20 spare: 40 sessions give 3 x 40 + 20 =
// 140. The certificate is issued for the server host's address, the same one the daemon listens
// on, and is created with the temporary folder's path, so m_folder must stay declared before
// m_certificate.
WanAppServer::WanAppServer(const WanNetwork &network, int maxSessions)
    : m_network(network)
    , m_cluster(DatabaseConnectionsPerSession * maxSessions + 20)
    , m_certificate(SelfSignedCertificate::create(m_folder.path(), {network.address(WanNetwork::ServerHost)}))
    , m_maxSessions(std::max(1, maxSessions)) {
    if (!m_folder.isValid())
        throw std::runtime_error("WAN application server: no temporary folder");
    {
        // The inner scope matters: QSettings writes its pending values when it is destroyed, and
        // ServerConfig::load reads the file right after.
        QSettings settings(configFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Server/DefaultProfile"), Profile);
        settings.setValue(QStringLiteral("Server/PasswordIterations"), 1000);
        settings.setValue(Profile + QStringLiteral("/Driver"), QStringLiteral("QPSQL"));
        // The host is a folder path, which the PostgreSQL client library takes as the place of a
        // Unix socket. The port is still needed, as it is part of the socket's file name.
        settings.setValue(Profile + QStringLiteral("/Host"), m_cluster.socketFolder());
        settings.setValue(Profile + QStringLiteral("/Port"), m_cluster.port());
        settings.setValue(Profile + QStringLiteral("/User"), m_cluster.user());
        settings.setValue(Profile + QStringLiteral("/Database"), m_cluster.database());
    }
    appserver::Admin admin(appserver::ServerConfig::load(configFile()), Profile);
    admin.initDatabase();
    admin.addCompany(1, QStringLiteral("EMPRESA UNO"), QStringLiteral("UNO"), 800100200, 57);
    admin.addCompany(2, QStringLiteral("EMPRESA, DOS"), QStringLiteral("DOS"), 800100300, 57);
    admin.addUser(QStringLiteral("ANA"), QStringLiteral("Ana Pérez"), QStringLiteral("clave-ana"));
    admin.grant(QStringLiteral("ANA"), 1, QStringLiteral("CSS"));
    admin.grant(QStringLiteral("ANA"), 2, QStringLiteral("DNN"));
    admin.addUser(QStringLiteral("LUIS"), QStringLiteral("Luis Gómez"), QStringLiteral("clave-luis"));
    admin.grant(QStringLiteral("LUIS"), 2, QStringLiteral("CSS"));
    admin.database().run(
        QStringLiteral("INSERT INTO NM_COTRA (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, FTP_DRIP, PAR_AVAN) "
                       "VALUES ('ANA', '2026-12-01 10:00:00', 'A', 1, 'ftp.quenza.test', 'N')"));
    // The same number is bound twice, as the document's code and as its counter's code, so this
    // row points at the GN_CONSE row inserted next.
    admin.database().run(
        QStringLiteral("INSERT INTO GN_DOCUM (COD_EMPR, COD_DOCU, CON_LINE, COD_CONS) VALUES (1, ?, 'S', ?)"),
        {CounterDocument, CounterDocument});
    admin.database().run(
        QStringLiteral("INSERT INTO GN_CONSE (COD_EMPR, COD_CONS, PER_CONS, NUM_CONS) VALUES (1, ?, 'P', 1)"),
        {CounterDocument});

    automation::ClassEntry classic;
    classic.classId = appserver::ClassicServerClassId;
    classic.progId = appserver::ClassicServerProgId;
    classic.remotePort = Port;
    classic.remoteTls = true;
    automation::ClassRegistry::open().write(classic);
    // This changes the environment of the whole test process, so child processes started later
    // with the inherited environment see it too.
    qputenv("QUENZA_CA_FILE", m_certificate.certificateFile.toLocal8Bit());
}

// Ends the daemon before the members go, since it works on the cluster and on files in the
// temporary folder.
WanAppServer::~WanAppServer() {
    kill();
}

QString WanAppServer::address() const {
    return m_network.address(WanNetwork::ServerHost);
}

QString WanAppServer::configFile() const {
    return m_folder.path() + QStringLiteral("/appserver.ini");
}

void WanAppServer::start() {
    if (m_daemon.state() != QProcess::NotRunning)
        throw std::runtime_error("WAN application server: the daemon already runs");
    // Counted before the launch, so a failed start uses up a number too and a later one never
    // overwrites its files. The first run writes serve1.out and serve1.log.
    ++m_runs;
    const QString output = m_folder.path() + QStringLiteral("/serve%1.out").arg(m_runs);
    const QString log = m_folder.path() + QStringLiteral("/serve%1.log").arg(m_runs);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUENZA_LOG_REQUESTS"), QStringLiteral("1"));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setStandardInputFile(QProcess::nullDevice());
    // Standard output is polled below for the ready line; standard error holds the request lines
    // that trafficBySession() parses and the reason quoted when a start fails. With files instead
    // of pipes, the daemon cannot block on output nobody reads.
    m_daemon.setStandardOutputFile(output);
    m_daemon.setStandardErrorFile(log);
    const QStringList command = m_network.inHost(
        WanNetwork::ServerHost,
        {builtBinary(QStringLiteral("quenza-appserver")), QStringLiteral("serve"), QStringLiteral("--config"),
         configFile(), QStringLiteral("--listen"), QStringLiteral("%1:%2").arg(address()).arg(Port),
         QStringLiteral("--certificate"), m_certificate.certificateFile, QStringLiteral("--private-key"),
         m_certificate.privateKeyFile, QStringLiteral("--max-sessions"), QString::number(m_maxSessions)});
    // inHost() returns the whole command as one list: the program to run first, then its
    // arguments.
    m_daemon.start(command.first(), command.mid(1));
    if (!m_daemon.waitForStarted(30'000))
        throw std::runtime_error("WAN application server: cannot start " +
                                 command.join(QLatin1Char(' ')).toStdString());
    for (int attempt = 0; attempt < StartAttempts; ++attempt) {
        if (readAll(output).contains(QStringLiteral("serving on")))
            return;
        // The wait for an exit doubles as the pause between two looks at the output, and a daemon
        // that exits during it ends the loop early.
        if (m_daemon.waitForFinished(50))
            break;
    }
    const QString why = readAll(log);
    // Leaves the process not running, so that a caller who catches the error can call start()
    // again.
    kill();
    throw std::runtime_error("WAN application server: the daemon did not start serving: " + why.toStdString());
}

// Does nothing when no daemon runs, so the destructor may follow an explicit kill().
void WanAppServer::kill() {
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.kill();
    m_daemon.waitForFinished(30'000);
}

// Counts changes of port between neighbouring calls, not distinct ports: 5000, 5000, 5001 gives 2,
// and 5000, 5001, 5000 gives 3. No calls give 0.
int WanAppServer::Traffic::connections() const {
    int count = 0;
    for (qsizetype i = 0; i < ports.size(); ++i)
        if (i == 0 || ports.at(i) != ports.at(i - 1))
            ++count;
    return count;
}

QMap<int, WanAppServer::Traffic> WanAppServer::trafficBySession() const {
    static const QRegularExpression line(QStringLiteral("^dispatch: session (\\d+): (\\S+) port (\\d+)$"),
                                         QRegularExpression::MultilineOption);
    QMap<int, Traffic> traffic;
    for (int run = 1; run <= m_runs; ++run) {
        const QString text = readAll(m_folder.path() + QStringLiteral("/serve%1.log").arg(run));
        // Session numbers start again with each run of the daemon.
        for (auto match = line.globalMatch(text); match.hasNext();) {
            const auto found = match.next();
            // The run goes into the key to keep equal session numbers apart: session 7 of run 2
            // becomes 200007. This holds while a run has fewer than 100,000 sessions, and it sorts
            // the map by run, then by session.
            Traffic &session = traffic[run * 100'000 + found.captured(1).toInt()];
            session.calls.append(found.captured(2));
            session.ports.append(found.captured(3).toInt());
        }
    }
    return traffic;
}

std::unique_ptr<appserver::Database> WanAppServer::openDatabase() const {
    return std::make_unique<appserver::Database>(*appserver::ServerConfig::load(configFile()).profile(Profile));
}

// Returns the first column of the first row, or an invalid QVariant when the query gives no row.
// The connection lasts for this one call.
QVariant WanAppServer::value(const QString &sql) const {
    appserver::Database database(*appserver::ServerConfig::load(configFile()).profile(Profile));
    QSqlQuery query = database.run(sql);
    return query.next() ? query.value(0) : QVariant();
}

} // namespace quenza::test
