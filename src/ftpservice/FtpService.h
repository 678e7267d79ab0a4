#pragma once

#include "ftpservice/ClientListings.h"
#include "ftpservice/FtpAccount.h"
#include "platform/ftp/FtpListing.h"
#include "ftpservice/FtpSessionPool.h"

#include <QString>

#include <chrono>
#include <memory>

namespace quenza::ftpservice {

// The outcome record of a listing: code 0 and the listing document, or a non-zero code (the FTP
// server's reply code when it gave one, -1 otherwise) and the reason.
struct ListingOutcome {
    int code = 0;
    QString description;
};

// A download under way: the file exists and its first bytes have arrived (or it is empty).
class Download final {
public:
    Download(FtpSessionPool::Lease lease, QString remotePath);

    const QString &remotePath() const { return m_remotePath; }
    // Hands every byte to the consumer as it arrives; throws FtpError when the transfer breaks off.
    void streamTo(const FtpSession::Consumer &consumer);

private:
    FtpSessionPool::Lease m_lease;
    QString m_remotePath;
};

// The file-transfer work behind the web service's operations: listings and downloads over the
// pooled connections, and the resolution of bare file names against the directory the same client
// listed last (ClientListings). Safe to use from any number of threads.
class FtpService final {
public:
    explicit FtpService(std::chrono::milliseconds idleTime);

    ListingOutcome listDirectory(const FtpAccount &account, const QString &directory, const ClientSession &client = {});

    // Starts the download of a file: an absolute path is used as it is, any other path is taken
    // from the directory of the client's last successful listing for the account (the login
    // directory when there was none). With an offset the bytes before it are skipped (REST).
    // Throws FtpError when the file cannot be fetched.
    std::unique_ptr<Download> openDownload(const FtpAccount &account, const QString &path,
                                           const ClientSession &client = {}, qint64 offset = 0);

    // The path openDownload fetches for this account, path and client.
    QString resolvePath(const FtpAccount &account, const QString &path, const ClientSession &client = {}) const;

    FtpSessionPool &pool() { return m_pool; }
    ClientListings &listings() { return m_listings; }

private:
    FtpSessionPool m_pool;
    ClientListings m_listings;
};

} // namespace quenza::ftpservice
