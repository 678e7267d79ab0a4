// The daemon against callers that guess passwords, hold sessions without signing on, or simply
// come in numbers: the legitimate users keep signing on and working.

#include "DaemonProcess.h"
#include "ServerFixture.h"

#include "appserver/ClassIds.h"
#include "platform/Errors.h"
#include "platform/automation/ProviderProtocol.h"
#include "platform/automation/RemoteProxy.h"

#include <QDateTime>
#include <QMutex>
#include <QSettings>

#include <thread>

namespace quenza::appserver::test {
namespace {

using dataset::Delta;
using dataset::DeltaRecord;
using dataset::FieldType;

// Runs the real daemon on the fixture's configuration and talks to it through remote proxies.
// startDaemon() has to come before activate(), because the proxies connect to the port it stores
// in m_port.
class DaemonRobustnessTest : public ServerFixture {
protected:
    void TearDown() override {
        // The child is stopped before the base fixture's own teardown, so no daemon is still
        // running on the configuration by then.
        m_daemon.kill();
        ServerFixture::TearDown();
    }

    void startDaemon(int maxUnsignedPerAddress = 64) {
        {
            // The inner scope destroys the QSettings, which writes the pending value to the ini
            // file before the daemon is launched with that file.
            QSettings settings(configFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Server/MaxUnsignedPerAddress"), maxUnsignedPerAddress);
        }
        m_port = m_daemon.start(configFile());
        ASSERT_GT(m_port, 0);
    }

    // Each call makes a separate proxy, owned by the caller. A refused session shows up here, as
    // an Error thrown while the proxy is being constructed.
    std::unique_ptr<automation::RemoteProxy> activate() const {
        return std::make_unique<automation::RemoteProxy>(
            ClassicServerClassId, automation::RemoteEndpoint{QStringLiteral("127.0.0.1"), m_port, false});
    }

    // ProgramLogin's result and its arguments as they came back.
    static int programLogin(automation::Dispatch &server, const QString &user, const QString &password,
                            QVariantList &arguments) {
        // The list serves both ways: invoke() writes the answers back into it, and the tests then
        // read element 1 as a list and element 2 as the message text.
        arguments = {loginRequest(user, password), QVariant(), QString()};
        return server.invoke(QStringLiteral("ProgramLogin"), arguments).toInt();
    }

    static bool signsOn(automation::Dispatch &server, const QString &user, const QString &password) {
        QVariantList arguments;
        // A status of 0 is not enough to count as signed on: element 4 of the returned list must
        // be false as well.
        return programLogin(server, user, password, arguments) == 0 && !arguments.at(1).toList().value(4).toBool();
    }

    DaemonProcess m_daemon;
    int m_port = 0;
};

// Wrong passwords over several connections, some through EmitirTicket: the user is locked out
// (the right password refused too), other users sign on all the while, and the log names the user
// but never a password tried.
TEST_F(DaemonRobustnessTest, GuessingAPasswordLocksThatUserOutAndOthersSignOn) {
    startDaemon();
    const QString guess = QStringLiteral("adivina-%1");
    // Attempts 2 and 5 go through EmitirTicket and the other four through ProgramLogin. Each one
    // uses a new connection, so the lock can only appear if failures are counted per user across
    // connections and across both calls.
    for (int attempt = 0; attempt < 6; ++attempt) {
        auto connection = activate();
        if (attempt % 3 == 2) {
            QVariantList ticket{ProfileName, QStringLiteral("ANA"), guess.arg(attempt)};
            EXPECT_THROW(connection->invoke(QStringLiteral("EmitirTicket"), ticket), Error);
        } else {
            EXPECT_FALSE(signsOn(*connection, QStringLiteral("ANA"), guess.arg(attempt)));
        }
        // LUIS comes from the same loopback address as the guesses, so a lock placed on the
        // address instead of the user would fail here.
        auto luis = activate();
        EXPECT_TRUE(signsOn(*luis, QStringLiteral("LUIS"), QStringLiteral("clave-luis"))) << attempt;
    }
    auto ana = activate();
    QVariantList arguments;
    EXPECT_EQ(programLogin(*ana, QStringLiteral("ANA"), QStringLiteral("clave-ana"), arguments), 1);
    EXPECT_TRUE(arguments.at(2).toString().startsWith(QStringLiteral("Demasiados intentos fallidos")))
        << arguments.at(2).toString().toStdString();
    // EmitirTicket takes a password too, so the lock has to cover it; otherwise it would still
    // tell a right guess from a wrong one.
    QVariantList ticket{ProfileName, QStringLiteral("ANA"), QStringLiteral("clave-ana")};
    EXPECT_THROW(ana->invoke(QStringLiteral("EmitirTicket"), ticket), Error);

    // The daemon has to exit first, so that its standard error is complete when read. start()
    // consumes only standard output on success, which leaves the log in the QProcess until this
    // point.
    ASSERT_TRUE(m_daemon.terminate());
    const QString log = QString::fromUtf8(m_daemon.process().readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("failed sign-on for user ANA from 127.0.0.1"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("sign-on locked for user ANA"))) << log.toStdString();
    // The fragments cover each password used: "adivina" matches the guesses adivina-0 to
    // adivina-5, and "clave-" matches both clave-ana and clave-luis.
    EXPECT_FALSE(log.contains(QStringLiteral("adivina"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("clave-"))) << log.toStdString();
}

// The answers of ProgramLogin and EmitirTicket come back with every argument; the password is
// not among them.
TEST_F(DaemonRobustnessTest, NoAnswerCarriesThePasswordBack) {
    startDaemon();
    auto server = activate();
    QVariantList arguments;
    ASSERT_EQ(programLogin(*server, QStringLiteral("ANA"), QStringLiteral("clave-ana"), arguments), 0);
    // The request must keep its 8 elements, with the user still in element 1 and element 2 blank,
    // so removing the password does not shift the other positions.
    ASSERT_EQ(arguments.at(0).toList().size(), 8);
    EXPECT_EQ(arguments.at(0).toList().at(1).toString(), QStringLiteral("ANA"));
    EXPECT_TRUE(arguments.at(0).toList().at(2).toString().isEmpty());
    // The call writes its arguments back into this list, so the password placed in element 2 must
    // be found empty afterwards.
    QVariantList ticket{ProfileName, QStringLiteral("ANA"), QStringLiteral("clave-ana")};
    EXPECT_TRUE(server->invoke(QStringLiteral("EmitirTicket"), ticket).toString().startsWith(QStringLiteral("QT1.")));
    EXPECT_TRUE(ticket.at(2).toString().isEmpty());
}

// Activations that never sign on fill only their address's few places: the signed-on user keeps
// working, and signing on with one of them frees a place.
TEST_F(DaemonRobustnessTest, SessionsThatNeverSignOnCannotCrowdOutSignedOnUsers) {
    startDaemon(4);
    // ANA signs on before the idle sessions open, so hers no longer counts towards the limit of 4.
    // All four idle activations then fit, and the next one is refused.
    auto ana = activate();
    ASSERT_TRUE(signsOn(*ana, QStringLiteral("ANA"), QStringLiteral("clave-ana")));
    // The proxies are kept in a vector so that the four sessions stay open at the same time.
    std::vector<std::unique_ptr<automation::RemoteProxy>> idle;
    for (int i = 0; i < 4; ++i)
        idle.push_back(activate());
    try {
        activate();
        ADD_FAILURE() << "a fifth session without sign-on was accepted";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Too many sessions from 127.0.0.1"))) << error.what();
    }
    EXPECT_EQ(fetch(*ana, QStringLiteral("DtsGnEmpre"), QString(), {param("PSM_COD_EMPR", 1, FieldType::SmallInt)})
                  .rows.size(),
              1);
    // This sign-on takes the unsigned sessions from 4 to 3, which leaves one place for the
    // activation that follows.
    ASSERT_TRUE(signsOn(*idle.front(), QStringLiteral("LUIS"), QStringLiteral("clave-luis")));
    auto later = activate();
    EXPECT_TRUE(signsOn(*later, QStringLiteral("ANA"), QStringLiteral("clave-ana")));
}

// Forty workstations at once, each signing on and posting notes one record per apply while
// reading them back: on SQLite as on PostgreSQL, none sees a "locked" or any other error.
TEST_F(DaemonRobustnessTest, FortyConcurrentClientsWorkWithoutErrors) {
    // The default limit of 64 has room for all 40 connections, even if none of them has signed on
    // yet.
    startDaemon();
    constexpr int Clients = 40;
    constexpr int Notes = 5;
    QMutex guard;
    QStringList failures;
    std::vector<std::thread> clients;
    for (int client = 0; client < Clients; ++client) {
        // The loop variable is captured by value because it changes while the threads run. The
        // rest is captured by reference, which holds because every thread is joined before these
        // locals go out of scope.
        clients.emplace_back([&, client] {
            const QString form = QStringLiteral("FORMA%1").arg(client);
            // An exception leaving a thread function would end the whole test program, so failures
            // are caught here and collected under the mutex for the main thread to report.
            try {
                auto server = activate();
                const bool ana = client % 2 == 0;
                if (!signsOn(*server, ana ? QStringLiteral("ANA") : QStringLiteral("LUIS"),
                             ana ? QStringLiteral("clave-ana") : QStringLiteral("clave-luis")))
                    throw Error(QStringLiteral("the sign-on was refused"));
                for (int note = 1; note <= Notes; ++note) {
                    Delta delta;
                    delta.fields = {{QStringLiteral("FOR_NOTA"), FieldType::FixedString, 50, true, true},
                                    {QStringLiteral("RMT_NOTA"), FieldType::Integer, 0, true, true},
                                    {QStringLiteral("TEM_NOTA"), FieldType::FixedString, 50, true, false}};
                    delta.records = {
                        DeltaRecord{dataset::UpdateKind::Insert, {}, {form, note, QStringLiteral("Tema")}}};
                    QVariantList call{QStringLiteral("DtsPGnNotas"), delta.toBytes(), -1, QVariant(), QVariant()};
                    // Record errors come back as data in the answer, not as an exception. The
                    // first one is thrown here so that it reaches the same handler as a failed
                    // call.
                    const QList<dataset::UpdateError> errors = dataset::updateErrorsFromBytes(
                        server->invoke(QString::fromLatin1(automation::provider::ApplyUpdates), call).toByteArray());
                    if (!errors.isEmpty())
                        throw Error(errors.first().message);
                    QVariantList read{QStringLiteral("DtsPGnNotas"),
                                      -1,
                                      QVariant(),
                                      0,
                                      QStringLiteral("SELECT RMT_NOTA FROM GN_NOTAS WHERE FOR_NOTA = :F"),
                                      dataset::paramsToVariant({param("F", form, FieldType::FixedString)}),
                                      QVariant()};
                    server->invoke(QString::fromLatin1(automation::provider::GetRecords), read);
                    // Element 2 comes back with the number of records read. Each client writes
                    // under its own form name, so after its third insert it must read exactly 3,
                    // whatever the other clients are doing.
                    if (read.at(2).toInt() != note)
                        throw Error(QStringLiteral("read %1 notes after %2").arg(read.at(2).toInt()).arg(note));
                }
            } catch (const std::exception &error) {
                QMutexLocker lock(&guard);
                failures.append(form + QStringLiteral(": ") + messageOf(error));
            }
        });
    }
    // Joining first lets the failure list be read without the mutex and makes sure that all
    // inserts are finished before the rows are counted.
    for (std::thread &client : clients)
        client.join();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    // 40 clients with 5 notes each give 200 rows; a lost or doubled insert changes the count.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT count(*) FROM GN_NOTAS")).toInt(), Clients * Notes);
}

} // namespace
} // namespace quenza::appserver::test
