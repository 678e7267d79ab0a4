// Measures the application server against the database read and written directly, in one run on
// the same SQLite file: fetching every row of a table (directly with Qt Sql, through the server
// object in process, and through the network route on loopback) and applying inserts (directly in
// one transaction, and as one delta through the server object). Prints times and ratios.
//
//   bench_appserver [--rows N]

#include "appserver/Admin.h"
#include "appserver/ClassIds.h"
#include "appserver/Database.h"
#include "appserver/ServerConfig.h"
#include "appserver/ServerObject.h"
#include "platform/Errors.h"
#include "platform/automation/DispatchServer.h"
#include "platform/automation/ProviderProtocol.h"
#include "platform/automation/RemoteProxy.h"
#include "platform/dataset/DataPacket.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using namespace quenza;
using namespace quenza::appserver;
using Clock = std::chrono::steady_clock;

const QString Profile = QStringLiteral("BENCH");

// The steady clock never runs backwards, so a change of the system time can't distort a result. An
// exception from the work passes straight through and no time is returned.
double secondsOf(const std::function<void()> &work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The values are positional and must stay in the order of delta.fields in run(). For number 3 they
// are FrmBench, 3, "Tema 3", "Linea uno" and the current time.
dataset::DeltaRecord noteRecord(int number) {
    return {dataset::UpdateKind::Insert,
            {},
            {QStringLiteral("FrmBench"), number, QStringLiteral("Tema %1").arg(number), QStringLiteral("Linea uno"),
             QDateTime::currentDateTime()}};
}

// Takes any Dispatch, so the server object and the network proxy sign on in the same way. The
// profile, user and password must be those that run() sets up through Admin, or the login is
// refused.
void signOn(automation::Dispatch &server) {
    QVariantList arguments{QVariantList{Profile, QStringLiteral("BENCH"), QStringLiteral("clave-bench"),
                                        QStringLiteral("C"), 1, QStringLiteral("ZVaZeduv"), QStringLiteral("127.0.0.1"),
                                        QStringLiteral("NET")},
                           QVariant(), QString()};
    // The list is a named variable because the call writes back into it: after a nonzero answer,
    // element 2 holds the message for the error.
    if (server.invoke(QStringLiteral("ProgramLogin"), arguments).toInt() != 0)
        throw Error(QStringLiteral("sign-on failed: ") + arguments.at(2).toString());
}

// The count of -1 asks for all rows in one packet, so one call is the whole fetch.
qsizetype fetchAll(automation::Dispatch &server) {
    QVariantList arguments{QStringLiteral("DtsPGnNotas"), -1, QVariant(), 0, QString(), QVariant(), QVariant()};
    // As a dataset takes it: the packet itself in process, its bytes over the network.
    const QVariant answer = server.invoke(QString::fromLatin1(automation::provider::GetRecords), arguments);
    // Unpacking the answer belongs to the measured time, as a caller has no rows to use before it
    // is done.
    return dataset::DataPacket::fromVariant(answer).rows.size();
}

int run(int rows) {
    QTemporaryDir folder;
    const QString configFile = folder.path() + QStringLiteral("/appserver.ini");
    {
        // The block ends the life of the settings object, whose destructor writes the file.
        // ServerConfig::load() below needs it on disk.
        QSettings settings(configFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Server/DefaultProfile"), Profile);
        settings.setValue(Profile + QStringLiteral("/Driver"), QStringLiteral("QSQLITE"));
        settings.setValue(Profile + QStringLiteral("/Database"), QString(folder.path() + QStringLiteral("/bench.db")));
    }
    const ServerConfig config = ServerConfig::load(configFile);
    Admin admin(config, Profile);
    admin.initDatabase();
    admin.addCompany(1, QStringLiteral("EMPRESA BENCH"), {}, 1, 1);
    admin.addUser(QStringLiteral("BENCH"), QStringLiteral("Bench"), QStringLiteral("clave-bench"));
    admin.grant(QStringLiteral("BENCH"), 1, QStringLiteral("CSS"));

    dataset::Delta delta;
    delta.fields = {{QStringLiteral("FOR_NOTA"), dataset::FieldType::FixedString, 50, true, true},
                    {QStringLiteral("RMT_NOTA"), dataset::FieldType::Integer, 0, true, true},
                    {QStringLiteral("TEM_NOTA"), dataset::FieldType::FixedString, 50, true, false},
                    {QStringLiteral("DES_NOT1"), dataset::FieldType::FixedString, 50, false, false},
                    {QStringLiteral("FEC_NOTA"), dataset::FieldType::DateTime, 0, false, false}};
    for (int i = 1; i <= rows; ++i)
        delta.records.append(noteRecord(i));

    // A reference to the database that admin holds, so admin has to outlive every direct statement
    // below.
    Database &direct = admin.database();
    const double directInsert = secondsOf([&] {
        // One transaction for all rows: with a commit per row, SQLite's disk syncs would outweigh
        // the inserts and the comparison with a single delta would mean little.
        direct.begin();
        for (const dataset::DeltaRecord &record : std::as_const(delta.records)) {
            QVariantList values = record.newValues;
            // Changes a copy and leaves the delta as it is. Both insert routes use the numbers 1
            // to N in the same table, and the different form name keeps their rows apart.
            values[0] = QStringLiteral("FrmDirect");
            // Six placeholders take the five note values plus the time appended for ACT_HORA; the
            // user and the state are literals in the statement.
            direct.run(
                QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TEM_NOTA, DES_NOT1, FEC_NOTA, ACT_USUA, "
                               "ACT_HORA, ACT_ESTA) VALUES (?, ?, ?, ?, ?, 'BENCH', ?, 'A')"),
                values + QVariantList{QDateTime::currentDateTime()});
        }
        direct.commit();
    });

    // Created and signed on before the clock starts, so the apply time holds no login.
    ServerObject server(config);
    signOn(server);
    const double serverApply = secondsOf([&] {
        // The delta is turned into bytes inside the timed work, so its encoding counts as part of
        // the server route.
        QVariantList arguments{QStringLiteral("DtsPGnNotas"), delta.toBytes(), -1, QVariant(), QVariant()};
        server.invoke(QString::fromLatin1(automation::provider::ApplyUpdates), arguments);
        // Element 3 comes back from the call as the count of refused records. Anything but zero
        // would leave fewer rows than the direct route wrote and spoil the comparison.
        if (arguments.at(3).toInt() != 0)
            throw Error(QStringLiteral("the apply refused records"));
    });

    qsizetype directRows = 0;
    const double directFetch = secondsOf([&] {
        // By now the table holds the rows of both insert routes, so the default of 20000 gives
        // 40000 rows to fetch.
        QSqlQuery query = direct.run(QStringLiteral("SELECT * FROM GN_NOTAS"));
        const int columns = query.record().count();
        while (query.next()) {
            // The values are read and dropped so that the direct route pays for reading each
            // column, not just for stepping over the rows.
            for (int c = 0; c < columns; ++c)
                query.value(c);
            ++directRows;
        }
    });
    qsizetype objectRows = 0;
    const double objectFetch = secondsOf([&] { objectRows = fetchAll(server); });

    // The factory builds a new server object on each call, with its own copy of the configuration.
    // The session signed on above isn't shared, which is why the proxy has to sign on again.
    automation::DispatchServer network(
        [config](const QString &, const QString &) -> std::unique_ptr<automation::Dispatch> {
            return std::make_unique<ServerObject>(config);
        },
        {});
    network.start();
    qsizetype remoteRows = 0;
    double remoteFetch = 0;
    {
        // The port is known only once the network has started. The inner block destroys the proxy
        // before the network is stopped.
        automation::RemoteProxy proxy(ClassicServerClassId, {QStringLiteral("127.0.0.1"), network.port(), false});
        signOn(proxy);
        remoteFetch = secondsOf([&] { remoteRows = fetchAll(proxy); });
    }
    network.stop();

    // The ratios compare like with like only if all three routes read the same rows; two
    // comparisons are enough to prove three counts equal.
    if (directRows != objectRows || objectRows != remoteRows)
        throw Error(QStringLiteral("the routes read different row counts"));
    std::printf("bench_appserver: %d rows inserted, %lld rows fetched\n", rows, static_cast<long long>(directRows));
    // Ratios are server time over direct time: 0.30 s against 0.10 s prints 3.00, and a value
    // above 1 means slower than direct.
    std::printf("  insert  direct %.3f s   apply through the server object %.3f s   ratio %.2f\n", directInsert,
                serverApply, serverApply / directInsert);
    std::printf("  fetch   direct %.3f s   server object %.3f s (ratio %.2f)   network route %.3f s (ratio %.2f)\n",
                directFetch, objectFetch, objectFetch / directFetch, remoteFetch, remoteFetch / directFetch);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    int rows = 20000;
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--rows"));
    // A missing option, or one with no value after it, keeps the default. Text that isn't a number
    // converts to 0 and is raised to 1, so the run has at least one row.
    if (at >= 0 && at + 1 < arguments.size())
        rows = qMax(1, arguments.at(at + 1).toInt());
    try {
        return run(rows);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_appserver: %s\n", quenza::messageOf(error).toLocal8Bit().constData());
        return 1;
    }
}
