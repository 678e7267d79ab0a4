#pragma once

#include <QString>

#include <memory>

namespace quenza::ftpservice {

class FtpService;
class RequestLog;

// The SOAP 1.1 endpoint of the file-transfer web service: answers IsServiceOnline,
// GetDirectoryRemoteFtpHost and DownloadFileFromFtpHost posted to /SFTPServiceManager.svc, and a
// SOAP fault for anything else. Requests are served by a pool of threads; a download's bytes go
// out as they arrive from the FTP server, base64-encoded in a chunked response.
class SoapEndpoint final {
public:
    static constexpr const char *path = "/SFTPServiceManager.svc";

    SoapEndpoint(FtpService &service, RequestLog &log, int threads);
    ~SoapEndpoint();
    SoapEndpoint(const SoapEndpoint &) = delete;
    SoapEndpoint &operator=(const SoapEndpoint &) = delete;

    // Binds the address and port (0: one the system picks); returns the bound port, or -1.
    int bind(const QString &address, int port);
    // Serves until stop(), on the calling thread.
    void serve();
    // Safe from any thread, also before serve() has started.
    void stop();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quenza::ftpservice
