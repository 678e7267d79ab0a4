// Measures the remote dataset against the same statements run directly through Qt Sql on the same
// SQLite file, in one run: opening a dataset of NM_COTRA rows, and posting records one by one with
// AutoApply (each post sends its own delta). Each is measured with the application server in
// process and with the quenza-appserver daemon on loopback. Prints times and ratios.
//
//   bench_data [--rows N] [--posts N]

#include "BenchSupport.h"

#include "appserver/Admin.h"
#include "appserver/ClassIds.h"
#include "appserver/Database.h"
#include "appserver/ServerConfig.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/Errors.h"
#include "platform/LocalTimeZone.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <functional>

namespace {

using namespace quenza;
using Clock = std::chrono::steady_clock;

const QString Profile = QStringLiteral("BENCH");
// A name of its own for the direct connection; directFetch() and directInserts() look it up by
// this name instead of being handed a database object.
const QString DirectConnection = QStringLiteral("bench-direct");

double secondsOf(const std::function<void()> &work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of three runs of `work`, after `reset` (not timed) before each.
double bestOfThree(const std::function<void()> &reset, const std::function<void()> &work) {
    // Larger than any real time, so the first run always replaces it.
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        reset();
        best = std::min(best, secondsOf(work));
    }
    return best;
}

// The NM_COTRA columns the benchmark fills, every one but the secret password.
const QStringList Columns{
    QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"), QStringLiteral("ACT_ESTA"), QStringLiteral("COD_EMPR"),
    QStringLiteral("FTP_DRIP"), QStringLiteral("FTP_PUER"), QStringLiteral("FTP_USUA"), QStringLiteral("FTP_PASI"),
    QStringLiteral("PRO_SERV"), QStringLiteral("PRO_PUER"), QStringLiteral("TIE_INAC"), QStringLiteral("RUT_ESPE"),
    QStringLiteral("RUT_REGI"), QStringLiteral("RUT_ESRE"), QStringLiteral("RUT_CLAS"), QStringLiteral("ENC_RIPT"),
    QStringLiteral("SSL_PROT"), QStringLiteral("SSL_SOPO"), QStringLiteral("PAR_AVAN"), QStringLiteral("CAS_CONT")};

// The values are positional: entry i belongs to Columns[i], and both lists have twenty entries. A
// column added to one has to be added at the same place in the other, or the later values land in
// the wrong columns.
QVariantList rowValues(int company) {
    const QString folder = QStringLiteral("/srv/quenza/empresa%1").arg(company);
    // Each company gets its own time, its code in seconds after nine: company 60 has 09:01:00 and
    // company 20000 has 14:33:20. The code itself fills both COD_EMPR, the fourth column, and
    // CAS_CONT, the last.
    return {QStringLiteral("BENCH"),
            QDateTime(QDate(2026, 12, 22), QTime(9, 0)).addSecs(company),
            QStringLiteral("A"),
            company,
            QStringLiteral("ftp%1.quenza.test").arg(company),
            21,
            QStringLiteral("usuario%1").arg(company),
            QStringLiteral("S"),
            QStringLiteral("proxy.quenza.test"),
            8080,
            10,
            QString(folder + QStringLiteral("/Espejo")),
            QString(folder + QStringLiteral("/Regional")),
            QString(folder + QStringLiteral("/EspejoRegional")),
            QString(folder + QStringLiteral("/Clasificacion")),
            QStringLiteral("N"),
            QStringLiteral("0"),
            QStringLiteral("1"),
            QStringLiteral("S"),
            company};
}

// The question marks are counted from Columns, so the statement follows the list when it changes.
QString insertStatement() {
    return QStringLiteral("INSERT INTO NM_COTRA (%1) VALUES (%2)")
        .arg(Columns.join(QLatin1Char(',')), QStringList(Columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
}

// Qt Sql reports a failure by its return value alone. Raising it here keeps a failed statement
// from being timed as if it had worked.
void exec(QSqlQuery &query) {
    if (!query.exec())
        throw Error(QStringLiteral("direct statement failed: ") + query.lastError().text());
}

// The same work through Qt Sql: every value of every row read; one autocommitted insert per post.
qsizetype directFetch() {
    QSqlQuery query(QSqlDatabase::database(DirectConnection));
    // Set before the statement runs, so that Qt need not keep the rows already passed for moving
    // back.
    query.setForwardOnly(true);
    // The same statement that the datasets open. The limit leaves out the rows of the post tests,
    // whose companies begin at 20000, so the count stays the same however many posts have run.
    query.prepare(QStringLiteral("SELECT * FROM NM_COTRA WHERE COD_EMPR < 20000"));
    exec(query);
    const int columns = query.record().count();
    qsizetype rows = 0;
    while (query.next()) {
        for (int c = 0; c < columns; ++c)
            query.value(c);
        ++rows;
    }
    return rows;
}

// Inserts the companies from first to first + count - 1. The statement is prepared once and bound
// again for each row. Whether the rows share a commit is up to the caller: the loading of the
// table wraps the call in a transaction, the timed run doesn't.
void directInserts(int first, int count) {
    QSqlQuery query(QSqlDatabase::database(DirectConnection));
    query.prepare(insertStatement());
    for (int company = first; company < first + count; ++company) {
        const QVariantList values = rowValues(company);
        for (qsizetype i = 0; i < values.size(); ++i)
            query.bindValue(int(i), values.at(i));
        exec(query);
    }
}

// The connection has to be open already, since the login goes through its AppServer(). Profile,
// user and password must match what run() registers.
void signOn(SDCOMConnection &connection) {
    QVariantList arguments{QVariantList{Profile, QStringLiteral("BENCH"), QStringLiteral("clave-bench"),
                                        QStringLiteral("C"), 1, QStringLiteral("ZVaZeduv"), QStringLiteral("127.0.0.1"),
                                        QStringLiteral("NET")},
                           QVariant(), QString()};
    // Element 2 of the arguments is written back by the call and holds the reason for a refusal.
    if (connection.AppServer().invoke(QStringLiteral("ProgramLogin"), arguments).toInt() != 0)
        throw Error(QStringLiteral("sign-on failed: ") + arguments.at(2).toString());
}

struct Figures {
    // The best of three openings, in seconds.
    double open = 0;
    // The time of all the posts together, in seconds, from a single pass.
    double posts = 0;
};

// Runs the same two tests on any open and signed-on connection. The companies from firstPost to
// firstPost + posts - 1 must exist, be granted to the user and have no NM_COTRA row yet.
Figures measureDataSet(SDCOMConnection &connection, int rows, int firstPost, int posts) {
    Figures figures;
    SClientDataSet data;
    data.setObjectName(QStringLiteral("SClntDtStNmCotra"));
    data.setRemoteServer(&connection);
    data.setProviderName(QStringLiteral("DtsPTemporal"));
    data.SQL().add(QStringLiteral("SELECT * FROM NM_COTRA WHERE COD_EMPR < 20000"));
    // The untimed close before each run makes every open fetch the rows again; without it the
    // second and third would find the dataset already open.
    figures.open = bestOfThree([&] { data.close(); }, [&] { data.open(); });
    // Makes sure that the time stands for the whole table and not for part of it.
    if (data.recordCount() != rows)
        throw Error(QStringLiteral("the dataset opened %1 rows instead of %2").arg(data.recordCount()).arg(rows));

    SClientDataSet target;
    target.setObjectName(QStringLiteral("SClntDtStNmCotra"));
    target.setRemoteServer(&connection);
    target.setProviderName(QStringLiteral("SPrvdrNmCotra"));
    // No row written by this benchmark has company 0, so the dataset opens with its columns but
    // without rows, and the posts aren't slowed by loaded data.
    target.SQL().add(QStringLiteral("SELECT * FROM NM_COTRA WHERE COD_EMPR = 0"));
    target.open();
    // Building the values is part of the time here as it is in directInserts(), so both sides
    // carry the same extra work.
    figures.posts = secondsOf([&] {
        for (int company = firstPost; company < firstPost + posts; ++company) {
            const QVariantList values = rowValues(company);
            target.append();
            for (qsizetype i = 0; i < Columns.size(); ++i)
                target.fieldByName(Columns.at(i)).setValue(values.at(i));
            target.post();
        }
    });
    // A change still pending never reached the database, and the time would then cover less work
    // than the direct inserts did.
    if (target.changeCount() != 0)
        throw Error(QStringLiteral("posts were left unapplied"));
    return figures;
}

// Starts the daemon beside this executable on a free loopback port and returns that port.
int startDaemon(QProcess &daemon, const QString &configFile) {
    // Port 0 lets the system choose a free port, which is why the real one has to be read from the
    // output. The process object belongs to the caller and must live as long as the daemon is
    // needed.
    daemon.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quenza-appserver"),
                 {QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                  QStringLiteral("--config"), configFile});
    static const QRegularExpression serving(QStringLiteral("serving on 127\\.0\\.0\\.1:(\\d+)"));
    QString output;
    while (daemon.waitForReadyRead(60000)) {
        // Searched together with what came before, because the announcement may not arrive in a
        // single read.
        output += QString::fromUtf8(daemon.readAllStandardOutput());
        if (const auto match = serving.match(output); match.hasMatch())
            return match.captured(1).toInt();
    }
    // Reached when the daemon exits or stays silent for 60 seconds; what it wrote to its error
    // output becomes part of the message.
    throw Error(QStringLiteral("the daemon did not start: ") + QString::fromUtf8(daemon.readAllStandardError()));
}

int run(int rows, int posts) {
    // The loaded rows take the codes 1 to rows and have to stay below 20000, where the posts
    // begin. Three blocks of 3000 posts end at 28999, still under the 16-bit limit of 32767.
    if (rows >= 20000 || posts > 3000)
        throw Error(QStringLiteral("at most 19999 rows and 3000 posts (company codes are 16-bit)"));
    QTemporaryDir folder;
    // Everything the run writes stays in the temporary folder, the class registry included.
    qputenv("QUENZA_HOME", folder.path().toLocal8Bit());
    qputenv("QUENZA_CLASS_REGISTRY", QString(folder.path() + QStringLiteral("/classes.ini")).toLocal8Bit());
    // Asked for after the variables are set, so that the path lies in the temporary folder. The
    // daemon inherits the same environment when it is started later.
    const QString configFile = appserver::ServerConfig::defaultFilePath();
    const QString databaseFile = folder.path() + QStringLiteral("/bench.db");
    QDir().mkpath(appserver::ServerConfig::serverFolder());
    {
        // The file is written when this object is destroyed at the end of the block, in time for
        // the load below.
        QSettings settings(configFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Server/DefaultProfile"), Profile);
        settings.setValue(Profile + QStringLiteral("/Driver"), QStringLiteral("QSQLITE"));
        settings.setValue(Profile + QStringLiteral("/Database"), databaseFile);
    }
    {
        appserver::Admin admin(appserver::ServerConfig::load(configFile), Profile);
        admin.initDatabase();
        admin.addCompany(1, QStringLiteral("EMPRESA BENCH"), {}, 1, 1);
        admin.addUser(QStringLiteral("BENCH"), QStringLiteral("Bench"), QStringLiteral("clave-bench"));
        admin.grant(QStringLiteral("BENCH"), 1, QStringLiteral("CSS"));
        // Each post writes the row of a company of its own: the server lets a session write only
        // the companies its user holds.
        admin.database().begin();
        // Three blocks, one for each route: with 1000 posts the direct inserts take 20000 to
        // 20999, the in-process server 21000 to 21999 and the daemon 22000 to 22999. No route
        // meets a row that another has inserted.
        for (int company = 20000; company < 20000 + 3 * posts; ++company) {
            admin.addCompany(company, QStringLiteral("EMPRESA %1").arg(company), {}, company, 1);
            admin.grant(QStringLiteral("BENCH"), company, QStringLiteral("CSS"));
        }
        admin.database().commit();
    }
    {
        // This object is only a handle. The connection stays registered under its name after the
        // block ends, and the direct functions find it there.
        QSqlDatabase direct = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), DirectConnection);
        direct.setDatabaseName(databaseFile);
        if (!direct.open())
            throw Error(QStringLiteral("cannot open the database: ") + direct.lastError().text());
        // One transaction for the whole load, which isn't timed. It is committed before the tests,
        // so the timed inserts later commit one by one.
        direct.transaction();
        directInserts(1, rows);
        direct.commit();
    }

    automation::ClassRegistry registry = automation::ClassRegistry::open();
    automation::ClassEntry local;
    local.classId = appserver::LocalServerClassId;
    local.progId = appserver::LocalServerProgId;
    // The library is looked for relative to this executable: from a folder /x/bin the path becomes
    // /x/lib/libZVaZeduvBD.so.
    local.inprocLibrary =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/libZVaZeduvBD.so"));
    local.factorySymbol = QString::fromLatin1(automation::DefaultFactorySymbol);
    registry.write(local);
    QProcess daemon;
    automation::ClassEntry classic;
    classic.classId = appserver::ClassicServerClassId;
    classic.progId = appserver::ClassicServerProgId;
    // The entry can be written only after the daemon has started, because its port isn't known
    // before.
    classic.remotePort = startDaemon(daemon, configFile);
    registry.write(classic);

    qsizetype directRows = 0;
    // There is nothing to reset between the runs, since each one executes the query again.
    const double directOpen = bestOfThree([] {}, [&] { directRows = directFetch(); });
    // Timed once and not as the best of three: a second pass would insert the same companies
    // again.
    const double directPosts = secondsOf([&] { directInserts(20000, posts); });
    if (directRows != rows)
        throw Error(QStringLiteral("the direct query read %1 rows").arg(directRows));

    // The class id leads to the library entry in the registry, so the server is loaded into this
    // process. The connection is opened before the sign-on, which needs its server.
    SDCOMConnection inProcess;
    inProcess.setServerGUID(appserver::LocalServerClassId);
    inProcess.Open();
    signOn(inProcess);
    const Figures inProcessFigures = measureDataSet(inProcess, rows, 20000 + posts, posts);

    SDCOMConnection remote;
    // Only the computer and the class are given here; the port comes from the registry entry
    // written after the daemon started.
    remote.setComputerName(QStringLiteral("127.0.0.1"));
    remote.setServerGUID(appserver::ClassicServerClassId);
    remote.Open();
    signOn(remote);
    const Figures network = measureDataSet(remote, rows, 20000 + 2 * posts, posts);
    remote.Close();
    // Read before the daemon is told to stop, because its process id is no longer valid
    // afterwards.
    const long daemonPeakKb = quenza::bench::peakResidentKb(daemon.processId());
    daemon.terminate();
    // Waits for the daemon to end so that it isn't still using the database when the temporary
    // folder is removed.
    daemon.waitForFinished();

    std::printf("bench_data: dataset of %d NM_COTRA rows, %d posts with AutoApply\n", rows, posts);
    // The aims are printed for comparison only: a run that misses them still returns 0. An opening
    // of 0.30 s against 0.10 s direct shows as ratio 3.00.
    std::printf("  open    direct %.3f s   in process %.3f s (ratio %.2f, aim 2)   daemon %.3f s (ratio %.2f, aim 3)\n",
                directOpen, inProcessFigures.open, inProcessFigures.open / directOpen, network.open,
                network.open / directOpen);
    std::printf("  posts   direct %.3f s   in process %.3f s (ratio %.2f, aim 2)   daemon %.3f s (ratio %.2f, aim 4)\n",
                directPosts, inProcessFigures.posts, inProcessFigures.posts / directPosts, network.posts,
                network.posts / directPosts);
    std::printf("  peak resident memory: this process (direct and in process) %ld kB, daemon %ld kB\n",
                quenza::bench::peakResidentKb(QCoreApplication::applicationPid()),
                daemonPeakKb);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // As the host does, which the data module runs in.
    quenza::pinLocalTimeZone();
    // The data classes live in a widget application, as in the module; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin when the application object is created, so the variable has to
    // be set before this line. A value already in the environment is kept.
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const auto option = [&arguments](const char *name, int fallback) {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(name));
        // The default applies when the option or its value is missing. Other input is raised to at
        // least 1, so "--posts abc" makes one post.
        return at >= 0 && at + 1 < arguments.size() ? qMax(1, arguments.at(at + 1).toInt()) : fallback;
    };
    // Failures of the set-up, the daemon or a test all end here with exit code 1, including a row
    // or post count above the limits that run() checks.
    try {
        return run(option("--rows", 10000), option("--posts", 1000));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_data: %s\n", quenza::messageOf(error).toLocal8Bit().constData());
        return 1;
    }
}
