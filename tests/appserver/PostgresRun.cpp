// When QUENZA_TEST_POSTGRES is set, the whole run uses a private PostgreSQL cluster: it is
// started before the first test and the server fixture is pointed at it through the
// QUENZA_TEST_PG_* variables. Without PostgreSQL installed every test is skipped, saying why.

#include "support/postgres/PostgresCluster.h"

#include <gtest/gtest.h>

#include <memory>

namespace quenza::appserver::test {
namespace {

class PostgresRun : public ::testing::Environment {
public:
    void SetUp() override {
        if (quenza::test::PostgresCluster::binaryFolder().isEmpty())
            GTEST_SKIP() << "PostgreSQL is not installed: no initdb and pg_ctl under /usr/lib/postgresql or on PATH";
        try {
            m_cluster = std::make_unique<quenza::test::PostgresCluster>();
        } catch (const std::exception &error) {
            FAIL() << error.what();
        }
        qputenv("QUENZA_TEST_PG_HOST", m_cluster->socketFolder().toLocal8Bit());
        qputenv("QUENZA_TEST_PG_PORT", QByteArray::number(m_cluster->port()));
        qputenv("QUENZA_TEST_PG_USER", m_cluster->user().toLocal8Bit());
        qputenv("QUENZA_TEST_PG_DATABASE", m_cluster->database().toLocal8Bit());
    }

    void TearDown() override { m_cluster.reset(); }

private:
    std::unique_ptr<quenza::test::PostgresCluster> m_cluster;
};

const bool registered = [] {
    if (!qEnvironmentVariableIsEmpty("QUENZA_TEST_POSTGRES"))
        ::testing::AddGlobalTestEnvironment(new PostgresRun);
    return true;
}();

} // namespace
} // namespace quenza::appserver::test
