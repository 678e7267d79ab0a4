// Holds a private PostgreSQL cluster until its standard input closes, as a test run does: prints
// the cluster's socket folder once it serves, then waits. Killed, it leaves the cluster behind as
// a killed test run would.

#include "support/postgres/PostgresCluster.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    try {
        const quenza::test::PostgresCluster cluster;
        std::printf("%s\n", cluster.socketFolder().toLocal8Bit().constData());
        std::fflush(stdout);
        for (std::string line; std::getline(std::cin, line);) {
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
