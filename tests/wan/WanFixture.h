#pragma once

#include "support/postgres/PostgresCluster.h"
#include "support/wan/WanAppServer.h"
#include "support/wan/WanNetwork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace quenza::test {

// A network of `workstations` hosts and the company server, made afresh for each test; the test
// skips, saying why, where the machine cannot make it. Calls time out after a few seconds, so a cut
// link shows within the test's time.
class WanFixture : public ::testing::Test {
protected:
    void makeNetwork(int workstations) {
        if (const QString reason = WanNetwork::unavailableReason(false); !reason.isEmpty())
            GTEST_SKIP() << "no test network: " << reason.toStdString();
        if (PostgresCluster::binaryFolder().isEmpty())
            GTEST_SKIP() << "PostgreSQL is not installed";
        qputenv("QUENZA_CONNECT_TIMEOUT", "2");
        qputenv("QUENZA_CALL_TIMEOUT", "3");
        WanNetwork::Options options;
        options.workstations = workstations;
        network = std::make_unique<WanNetwork>(options);
        server = std::make_unique<WanAppServer>(*network);
        server->start();
    }

    // Polls `condition` every 50 ms, at most `attempts` times.
    template <typename Condition> static bool waitFor(Condition condition, int attempts = 400) {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (condition())
                return true;
            // UNAVOIDABLE: the database and the daemon are other processes with nothing to wait on.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return condition();
    }

    void TearDown() override {
        server.reset();
        network.reset();
    }

    std::unique_ptr<WanNetwork> network;
    std::unique_ptr<WanAppServer> server;
};

} // namespace quenza::test
