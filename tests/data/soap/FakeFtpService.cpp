/*
 * Serves each POST on a background thread, storing a copy of the request under a mutex before the
 * handler answers, so a test can read it from its own thread once the call returns.
 */
#include "FakeFtpService.h"

using namespace Qt::StringLiterals;

namespace soaptest {

FakeFtpService::FakeFtpService(Handler handler) {
    m_server.Post(".*", [this, handler](const httplib::Request &request, httplib::Response &response) {
        Request received{request.path, request.get_header_value("SOAPAction"), QByteArray::fromStdString(request.body)};
        {
            // The lock ends before the handler runs, so a slow handler does not block
            // lastRequest().
            std::lock_guard lock(m_mutex);
            m_last = received;
        }
        handler(received, response);
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // Waits until the server runs, because a stop() that came earlier would have no effect and the
    // join in the destructor could hang.
    while (!m_server.is_running())
        std::this_thread::yield();
}

FakeFtpService::~FakeFtpService() {
    m_server.stop();
    m_thread.join();
}

QString FakeFtpService::url() const {
    return u"http://127.0.0.1:%1/SFTPServiceManager.svc"_s.arg(m_port);
}

FakeFtpService::Request FakeFtpService::lastRequest() {
    std::lock_guard lock(m_mutex);
    return m_last;
}

} // namespace soaptest
