#pragma once

#include <QByteArray>
#include <QString>

#include <httplib.h>

#include <functional>
#include <mutex>
#include <thread>

namespace soaptest {

// A stand-in for the file-transfer web service on a free loopback port: it answers each POST with
// the envelope the test's handler writes, and keeps the requests it received.
class FakeFtpService {
public:
    struct Request {
        std::string path;
        std::string soapAction;
        QByteArray body;
    };
    using Handler = std::function<void(const Request &, httplib::Response &)>;

    explicit FakeFtpService(Handler handler);
    ~FakeFtpService();

    int port() const { return m_port; }
    QString url() const; // http://127.0.0.1:<port>/SFTPServiceManager.svc
    Request lastRequest();

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    Request m_last;
};

} // namespace soaptest
