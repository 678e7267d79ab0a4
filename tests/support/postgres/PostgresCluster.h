#pragma once

#include <QString>

#include <chrono>
#include <memory>

namespace quenza::test {

// A private PostgreSQL cluster for one test run: initdb into a fresh folder under /tmp, started
// with pg_ctl on a free port that listens only on a Unix socket in its own folder (no TCP), with
// trust authentication for the one superuser. As root the cluster runs as an unprivileged system
// user (the "postgres" user of the Debian package, else "quenzapg", created on the fly), since the
// server refuses to run as root. The cluster is stopped and its folder removed on destruction.
//
// The folder records its owner, the test process, so that a run killed before it could stop its
// cluster does not leave it running: each new cluster first stops and removes those whose owner
// has ended. Clusters of live runs are left alone (other runs share the machine). A folder that
// records no owner (left by an earlier version, or half removed) is removed once no server runs
// on it and nothing changed in it for OwnerlessGrace: a run records its owner right after making
// the folder, so only a folder being made or being removed lacks one for a moment.
class PostgresCluster final {
public:
    // Where initdb and pg_ctl are found (the newest /usr/lib/postgresql/N/bin, else PATH);
    // empty when PostgreSQL is not installed.
    static QString binaryFolder();

    static constexpr std::chrono::minutes OwnerlessGrace{10};

    // Starts the cluster, serving at most maxConnections clients at once; throws
    // std::runtime_error with the tools' output when that fails.
    explicit PostgresCluster(int maxConnections = 100);
    ~PostgresCluster();

    QString socketFolder() const; // the host to connect to
    int port() const;
    QString user() const;     // the superuser, "quenza"
    QString database() const; // "quenza_test", created empty

    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace quenza::test
