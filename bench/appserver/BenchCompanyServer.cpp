// Provider throughput of the application server as a company runs it: the quenza-appserver daemon
// over TLS on a PostgreSQL cluster of its own, against the same query run directly with Qt Sql on
// the same database, with 1, 4 and 16 concurrent clients; the server object in process shows what
// of the difference is the network route's. Each client has its own connection (a daemon session,
// a server object or a Qt Sql connection) and runs the same queries. The three ways take turns, a
// few rounds each, and each is counted by its best round, so that a burst of other work on a shared
// machine weighs on none of them alone. Prints the throughputs and their ratios to direct access.
//
//   bench_appserver_company [--queries N] [--rounds N]   (queries per client, default 1000; rounds, default 3)

#include "BenchSupport.h"

#include "appserver/Admin.h"
#include "appserver/ClassIds.h"
#include "appserver/Database.h"
#include "appserver/ServerConfig.h"
#include "appserver/ServerObject.h"
#include "platform/Errors.h"
#include "platform/automation/ProviderProtocol.h"
#include "platform/automation/RemoteProxy.h"
#include "platform/dataset/DataPacket.h"
#include "support/ftp/SelfSignedCertificate.h"
#include "support/postgres/PostgresCluster.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace quenza;
using namespace quenza::appserver;
using Clock = std::chrono::steady_clock;

const QString Profile = QStringLiteral("BENCH");
const QString Form = QStringLiteral("FrmBench");
constexpr int Notes = 10'000;
constexpr int RowsPerQuery = 20;
const QString Query = QStringLiteral("SELECT FOR_NOTA, RMT_NOTA, TEM_NOTA, DES_NOT1, FEC_NOTA FROM GN_NOTAS "
                                     "WHERE FOR_NOTA = %1 AND RMT_NOTA BETWEEN %2 AND %3 ORDER BY RMT_NOTA");

// The first note of the query-th range of a client.
int firstNote(int client, int query) {
    // The remainder is at most 9979, so the first note is at most 9980 and its range ends at 9999,
    // within the 10000 notes stored. Client 1 starts at 7919 + 1 = 7920 and its next query at
    // 7940; client 2 starts at 15838 - 9980 + 1 = 5859. The multiplier spreads the clients over
    // the table so that they don't all read the same rows.
    return (client * 7919 + query * RowsPerQuery) % (Notes - RowsPerQuery) + 1;
}

// Runs `work(client)` on `clients` threads at once; returns the seconds until all are done and
// raises the first failure of any of them.
double timeClients(int clients, const std::function<void(int client, const std::function<void()> &ready)> &work) {
    // The mutex guards the count, the go flag, the start time and the failure, which all client
    // threads share. They are locals captured by reference, which holds because every thread is
    // joined before they go out of scope.
    std::mutex mutex;
    std::condition_variable wake;
    int waiting = 0;
    bool go = false;
    std::exception_ptr failure;
    Clock::time_point start;
    std::vector<std::thread> threads;
    for (int client = 0; client < clients; ++client) {
        // The client number is captured by value, since the loop variable changes while the
        // threads run.
        threads.emplace_back([&, client] {
            // Each client prepares its connection, then all start together.
            const auto ready = [&] {
                std::unique_lock lock(mutex);
                // The last client to arrive starts the clock and opens the gate, so connecting and
                // signing on stay out of the time. With 4 clients, the first three wait and the
                // fourth brings the count to 4.
                if (++waiting == clients) {
                    go = true;
                    start = Clock::now();
                    wake.notify_all();
                }
                // The condition covers spurious wake-ups and also a client that arrives after a
                // failure has already opened the gate: it passes without waiting.
                wake.wait(lock, [&] { return go; });
            };
            try {
                // An exception that left the thread function would end the whole program, so it is
                // caught here and carried over to the calling thread.
                work(client, ready);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                // A client that fails before it is ready never adds to the count, so the count
                // could not reach the number of clients. The others would wait forever and the
                // joins below would never return.
                if (!go) { // release the others so the run ends
                    go = true;
                    wake.notify_all();
                }
            }
        });
    }
    // After the joins no other thread is left, so the failure and the start time can be read
    // without the lock.
    for (std::thread &thread : threads)
        thread.join();
    // Comes before the time is worked out, because after an early failure the start time may never
    // have been set.
    if (failure)
        std::rethrow_exception(failure);
    // The time runs until the slowest client is done, and includes closing the connections, as
    // these are destroyed when each client's work returns.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each client thread calls this for its own server before it reports ready. The profile, user and
// password have to match those that run() registers.
void signOn(automation::Dispatch &server) {
    QVariantList arguments{QVariantList{Profile, QStringLiteral("BENCH"), QStringLiteral("clave-bench"),
                                        QStringLiteral("C"), 1, QStringLiteral("ZVaZeduv"), QStringLiteral("127.0.0.1"),
                                        QStringLiteral("DCOM")},
                           QVariant(), QString()};
    // The call writes its outputs into the argument list; element 2 is the message that explains a
    // refusal.
    if (server.invoke(QStringLiteral("ProgramLogin"), arguments).toInt() != 0)
        throw Error(QStringLiteral("sign-on failed: ") + arguments.at(2).toString());
}

// Keeps a query that quickly returns too few rows from passing as high throughput. Thrown in a
// client thread, the error reaches the caller through timeClients().
void checkRows(qsizetype rows) {
    if (rows != RowsPerQuery)
        throw Error(QStringLiteral("a query read %1 rows instead of %2").arg(rows).arg(RowsPerQuery));
}

// The daemon, started from beside this binary; stopped with SIGTERM at the end.
class Daemon {
public:
    // Returns only once the daemon has announced its port, so a constructed Daemon is ready for
    // clients. Listening on port 0 lets the system pick a free one.
    Daemon(const QString &configFile, const quenza::test::SelfSignedCertificate &certificate) {
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quenza-appserver"),
                        {QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--config"), configFile, QStringLiteral("--certificate"),
                         certificate.certificateFile, QStringLiteral("--private-key"), certificate.privateKeyFile});
        static const QRegularExpression serving(QStringLiteral("serving on 127\\.0\\.0\\.1:(\\d+)"));
        QString output;
        // Each wait allows up to 60 seconds for new output. Silence for that long, or the daemon
        // exiting, ends the loop with the port still 0.
        while (m_port == 0 && m_process.waitForReadyRead(60'000)) {
            // Output is collected and searched as a whole, because the announcement need not
            // arrive in one read.
            output += QString::fromUtf8(m_process.readAllStandardOutput());
            if (const auto match = serving.match(output); match.hasMatch())
                m_port = match.captured(1).toInt();
        }
        // When a constructor throws, its destructor doesn't run, but the QProcess member is still
        // destroyed and kills a daemon that hangs.
        if (m_port == 0)
            throw Error(QStringLiteral("the daemon did not start: ") +
                        QString::fromLocal8Bit(m_process.readAllStandardError()));
    }
    ~Daemon() {
        m_process.terminate();
        // The daemon gets 60 seconds to shut down in order and is killed only if it is still there
        // after that.
        if (!m_process.waitForFinished(60'000))
            m_process.kill();
    }
    int port() const { return m_port; }
    // Has to be asked while the daemon runs: once the process has ended, its id is gone.
    long peakKb() const { return quenza::bench::peakResidentKb(m_process.processId()); }

private:
    QProcess m_process;
    // Zero means that no port has been announced yet.
    int m_port = 0;
};

int run(int queries, int rounds) {
    // A machine without PostgreSQL counts as a skip and not as a failure, hence the exit code 0.
    if (quenza::test::PostgresCluster::binaryFolder().isEmpty()) {
        std::printf("bench_appserver_company: skipped, PostgreSQL is not installed\n");
        return 0;
    }
    // The cluster and the folder are declared before the daemon and so destroyed after it: the
    // daemon stops while its database and files still exist.
    quenza::test::PostgresCluster cluster;
    QTemporaryDir folder;
    const QString configFile = folder.path() + QStringLiteral("/appserver.ini");
    {
        // The settings reach the file when this object is destroyed at the end of the block,
        // before the configuration is loaded.
        QSettings settings(configFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Server/DefaultProfile"), Profile);
        // All the clients come from this one address and sign on at once, as a company's
        // workstations behind one address might.
        settings.setValue(QStringLiteral("Server/MaxUnsignedPerAddress"), 32);
        settings.setValue(Profile + QStringLiteral("/Driver"), QStringLiteral("QPSQL"));
        // The PostgreSQL client takes a host that is a folder path as the place of a Unix socket,
        // so the database traffic of all three ways bypasses TCP.
        settings.setValue(Profile + QStringLiteral("/Host"), cluster.socketFolder());
        settings.setValue(Profile + QStringLiteral("/Port"), cluster.port());
        settings.setValue(Profile + QStringLiteral("/User"), cluster.user());
        settings.setValue(Profile + QStringLiteral("/Database"), cluster.database());
    }
    const ServerConfig config = ServerConfig::load(configFile);
    {
        // The block lets go of the admin object and the database it holds before any client is
        // measured.
        Admin admin(config, Profile);
        admin.initDatabase();
        admin.addCompany(1, QStringLiteral("EMPRESA BENCH"), {}, 1, 1);
        admin.addUser(QStringLiteral("BENCH"), QStringLiteral("Bench"), QStringLiteral("clave-bench"));
        admin.grant(QStringLiteral("BENCH"), 1, QStringLiteral("CSS"));
        Database &database = admin.database();
        // One transaction spares a commit for each of the 10000 notes; this set-up isn't timed.
        database.begin();
        // The notes are numbered from 1 without gaps. firstNote() and checkRows() rely on that: a
        // gap would make some ranges come up short.
        for (int note = 1; note <= Notes; ++note)
            database.run(QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TEM_NOTA, DES_NOT1, FEC_NOTA, "
                                        "ACT_USUA, ACT_HORA, ACT_ESTA) VALUES (?, ?, ?, ?, ?, 'BENCH', ?, 'A')"),
                         {Form, note, QStringLiteral("Tema %1").arg(note), QStringLiteral("Linea uno"),
                          QDateTime::currentDateTime(), QDateTime::currentDateTime()});
        database.commit();
    }
    // Used at both ends: the daemon serves with it and the proxies are told to trust it.
    const auto certificate = quenza::test::SelfSignedCertificate::create(folder.path());
    Daemon daemon(configFile, certificate);
    // The dereference relies on the BENCH section written to the configuration above.
    const DatabaseProfile profile = *config.profile(Profile);
    // One template yields both statements, so the ways can't drift apart: positional marks for Qt
    // Sql, and the names F, A and B that the provider's parameters carry.
    const QString directQuery = Query.arg(QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"));
    const QString providerQuery = Query.arg(QStringLiteral(":F"), QStringLiteral(":A"), QStringLiteral(":B"));

    std::printf("bench_appserver_company: %d queries of %d rows per client, best of %d rounds, PostgreSQL %s\n",
                queries, RowsPerQuery, rounds, qPrintable(quenza::test::PostgresCluster::binaryFolder()));
    // Shared by the in-process and the daemon clients, so the two differ only in the Dispatch that
    // carries the calls.
    const auto providerQueries = [&](automation::Dispatch &server, int client) {
        for (int query = 0; query < queries; ++query) {
            const int first = firstNote(client, query);
            // BETWEEN includes both ends, hence the minus one: from 7920 the range runs to 7939,
            // which is 20 rows.
            const QList<dataset::Param> params{
                {QStringLiteral("F"), Form, dataset::FieldType::String, dataset::ParamDirection::Input},
                {QStringLiteral("A"), first, dataset::FieldType::Integer, dataset::ParamDirection::Input},
                {QStringLiteral("B"), first + RowsPerQuery - 1, dataset::FieldType::Integer,
                 dataset::ParamDirection::Input}};
            // Built anew for each query, because a call may write its outputs into the list.
            QVariantList arguments{QStringLiteral("DtsPTemporal"),   -1,        QVariant(), 0, providerQuery,
                                   dataset::paramsToVariant(params), QVariant()};
            // As a dataset takes it: the packet itself in process, its bytes from the daemon.
            const QVariant answer = server.invoke(QString::fromLatin1(automation::provider::GetRecords), arguments);
            checkRows(dataset::DataPacket::fromVariant(answer).rows.size());
        }
    };
    for (const int clients : {1, 4, 16}) {
        // The connection is opened inside the client's own thread, since a Qt Sql connection may
        // only be used in the thread that created it.
        const auto direct = [&](int client, const std::function<void()> &ready) {
            Database database(profile);
            ready();
            for (int query = 0; query < queries; ++query) {
                const int first = firstNote(client, query);
                QSqlQuery rows = database.run(directQuery, {Form, first, first + RowsPerQuery - 1});
                const int columns = rows.record().count();
                qsizetype count = 0;
                for (; rows.next(); ++count) {
                    // Reads every value, so that the direct way isn't credited for columns it
                    // never touched.
                    for (int column = 0; column < columns; ++column)
                        rows.value(column);
                }
                checkRows(count);
            }
        };
        // The sign-on comes before ready() and so stays outside the measured time, as does the
        // opening of the connection in the other two ways.
        const auto inProcess = [&](int client, const std::function<void()> &ready) {
            ServerObject server(config);
            signOn(server);
            ready();
            providerQueries(server, client);
        };
        const auto served = [&](int client, const std::function<void()> &ready) {
            automation::RemoteOptions options;
            // A self-signed certificate has no separate issuer, so the certificate itself serves
            // as the authority to check against.
            options.caFile = certificate.certificateFile;
            automation::RemoteProxy server(ClassicServerClassId, {QStringLiteral("localhost"), daemon.port(), true},
                                           options);
            signOn(server);
            ready();
            providerQueries(server, client);
        };
        // Larger than any real time, so the first round always replaces it; main() makes sure that
        // there is at least one round.
        double bestDirect = 1e300;
        double bestInProcess = 1e300;
        double bestServed = 1e300;
        for (int round = 0; round < rounds; ++round) {
            bestDirect = std::min(bestDirect, timeClients(clients, direct));
            bestInProcess = std::min(bestInProcess, timeClients(clients, inProcess));
            bestServed = std::min(bestServed, timeClients(clients, served));
        }
        // 4 clients with 1000 queries each make 4000 queries; done in 0.5 s, that prints as
        // 8000/s.
        const double total = double(clients) * queries;
        // The rates are queries per second but the ratios are times over the direct time. If
        // direct takes 0.5 s and the daemon 1.0 s, the ratio is 2.00, which is half the
        // throughput.
        std::printf("  %2d client%s  direct %7.0f/s   server object in process %7.0f/s (ratio %.2f)   TLS daemon "
                    "%7.0f/s (ratio %.2f)\n",
                    clients, clients == 1 ? " " : "s", total / bestDirect, total / bestInProcess,
                    bestInProcess / bestDirect, total / bestServed, bestServed / bestDirect);
    }
    // The daemon is still running here, as its memory figure requires. The figure for this process
    // covers the direct, in-process and proxy clients together.
    std::printf("  peak resident memory: this process %ld kB, TLS daemon %ld kB\n",
                quenza::bench::peakResidentKb(QCoreApplication::applicationPid()), daemon.peakKb());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const auto option = [&](const char *name, int otherwise) {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(name));
        // An option that is absent or has no value gives the default; a value that isn't a number,
        // or is below 1, becomes 1.
        return at >= 0 && at + 1 < arguments.size() ? qMax(1, arguments.at(at + 1).toInt()) : otherwise;
    };
    const int queries = option("--queries", 1000);
    const int rounds = option("--rounds", 3);
    try {
        return run(queries, rounds);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_appserver_company: %s\n", quenza::messageOf(error).toLocal8Bit().constData());
        return 1;
    }
}
