#pragma once

#include "support/ftp/SelfSignedCertificate.h"
#include "support/postgres/PostgresCluster.h"
#include "support/wan/WanNetwork.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quenza::appserver {
class Database;
}

namespace quenza::test {

// The company server of a WanNetwork: `quenza-appserver serve` over TLS inside the server host, on
// a private PostgreSQL cluster, seeded with
//   companies 1 "EMPRESA UNO" and 2 "EMPRESA, DOS";
//   ANA (password "clave-ana"): company 1 "CSS", company 2 "DNN";
//   LUIS ("clave-luis"): company 2 "CSS";
//   the transfer settings of company 1 (which the main window loads as it opens);
//   document CounterDocument of company 1 numbered online by its permanent counter, starting at 1.
// The daemon logs every request (QUENZA_LOG_REQUESTS), which is how a test counts the round trips
// of each session. It also registers the classic server class, reached over the network with
// TLS, in the test's class registry, and points QUENZA_CA_FILE at its certificate.
class WanAppServer final {
public:
    static constexpr int Port = 57140; // the namespace is ours alone, so the usual port is free
    static inline const QString Profile = QStringLiteral("PRUEBA");
    static constexpr int CounterDocument = 40; // also the code of its counter

    // The daemon serves at most maxSessions sessions at once; the database enough connections.
    explicit WanAppServer(const WanNetwork &network, int maxSessions = 40);
    ~WanAppServer(); // kills the daemon

    // Starts the daemon and waits (bounded) until it serves; throws std::runtime_error otherwise.
    void start();
    // SIGKILL, as when the server host goes down, then waits for the exit.
    void kill();

    // What one session sent: its calls in order ("activate", method names, "release") and the
    // client port each came from, so a change of port is a new connection (TCP and TLS set-up).
    struct Traffic {
        QStringList calls;
        QList<int> ports;
        int connections() const;
    };
    // Each session's traffic so far, by its serial number in the daemon's log, over every run of
    // the daemon since construction.
    QMap<int, Traffic> trafficBySession() const;

    // A connection of the test's own to the server's database (set-up and checks beyond the server).
    std::unique_ptr<appserver::Database> openDatabase() const;
    QVariant value(const QString &sql) const;

    QString address() const;
    QString configFile() const;

    WanAppServer(const WanAppServer &) = delete;
    WanAppServer &operator=(const WanAppServer &) = delete;

private:
    const WanNetwork &m_network;
    QTemporaryDir m_folder;
    PostgresCluster m_cluster;
    SelfSignedCertificate m_certificate;
    QProcess m_daemon;
    int m_maxSessions = 0;
    int m_runs = 0;
};

} // namespace quenza::test
