#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QTcpSocket;

namespace quenza::test {

// A small SMTP server on a free loopback port, run on its own thread so that a blocking client on
// the test's thread can talk to it. It offers AUTH PLAIN, takes any sender and recipient and keeps
// every message it receives. Plain text only (no TLS).
class SmtpTestServer final {
public:
    struct Received {
        QString login;    // user of AUTH PLAIN; empty without a login
        QString password; // password of AUTH PLAIN
        QString from;
        QStringList recipients;
        QByteArray data; // the message after DATA, dot-unstuffed, without the final dot line
    };

    // With an expected user, a login with another user or password is refused (535).
    explicit SmtpTestServer(QString user = {}, QString password = {});
    ~SmtpTestServer();

    quint16 port() const { return m_port; }
    QList<Received> received() const;

private:
    void run();
    void serve(QTcpSocket &socket);

    QString m_user;
    QString m_password;
    quint16 m_port = 0;
    std::atomic_bool m_stop{false};
    mutable std::mutex m_mutex;
    QList<Received> m_received;
    std::unique_ptr<std::thread> m_thread;
    std::atomic_bool m_listening{false};
    std::atomic<quint16> m_boundPort{0};
};

} // namespace quenza::test
