#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace quenza::test {

// A minimal HTTP CONNECT proxy on a free loopback port: it opens each requested tunnel and relays
// bytes both ways on threads of its own, so a blocking client on the test's thread can use it.
class ConnectProxy final {
public:
    ConnectProxy(); // listens at once; throws std::runtime_error when it cannot
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy &) = delete;
    ConnectProxy &operator=(const ConnectProxy &) = delete;

    int port() const { return m_port; }
    int tunnelsOpened() const { return m_tunnels.load(); }

private:
    void acceptLoop();
    void serve(int client);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_tunnels{0};
    std::thread m_acceptor;
    std::vector<std::thread> m_relays;
};

} // namespace quenza::test
