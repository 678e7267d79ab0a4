#pragma once

#include "ftpservice/FtpAccount.h"
#include "platform/ftp/FtpListing.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace quenza::ftpservice {

// One control connection to an FTP server for one account, driven by libcurl. The connection is
// opened by the first request and stays open between requests; whether the server speaks MLSD
// is asked once (FEAT) when it opens. A session serves one request at a time and is owned by the
// session pool between requests. Every failure throws FtpError and leaves the session unusable.
class FtpSession final {
public:
    explicit FtpSession(FtpAccount account);
    ~FtpSession();
    FtpSession(const FtpSession &) = delete;
    FtpSession &operator=(const FtpSession &) = delete;

    const FtpAccount &account() const;
    // False once a request failed: the connection may be in any state, so it is not reused.
    bool isReusable() const;

    // The entries of a remote directory (absolute, or relative to the login directory), and the
    // names that could not be taken as entries.
    ftp::DirectoryListing list(const QString &directory);

    // A download in two steps, so that a refusal can still be answered as an error before any
    // byte has been passed on: beginDownload returns once the first bytes have arrived (or the
    // file turned out empty) and throws when the server refuses; continueDownload then hands
    // every byte to the consumer as it arrives. The consumer returns false to abort.
    using Consumer = std::function<bool(const char *data, std::size_t size)>;
    // From `offset` on (REST), when it is not 0.
    void beginDownload(const QString &path, qint64 offset = 0);
    void continueDownload(const Consumer &consumer);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quenza::ftpservice
