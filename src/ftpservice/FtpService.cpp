/*
 * Lists directories and opens downloads over pooled sessions. A successful listing is remembered
 * for the client, and resolvePath() later uses it to complete relative paths. Listing failures
 * come back as a ListingOutcome, while openDownload() lets FtpError reach its caller.
 */
#include "ftpservice/FtpService.h"

#include "ftpservice/FtpError.h"
#include "ftpservice/ListingDocument.h"

namespace quenza::ftpservice {

Download::Download(FtpSessionPool::Lease lease, QString remotePath)
    : m_lease(std::move(lease))
    , m_remotePath(std::move(remotePath)) {}

void Download::streamTo(const FtpSession::Consumer &consumer) {
    m_lease->continueDownload(consumer);
}

FtpService::FtpService(std::chrono::milliseconds idleTime)
    : m_pool(idleTime) {}

ListingOutcome FtpService::listDirectory(const FtpAccount &account, const QString &directory,
                                         const ClientSession &client) {
    try {
        FtpSessionPool::Lease session = m_pool.acquire(account);
        const ftp::DirectoryListing listing = session->list(directory);
        // Reached only when list() did not throw, so a failed listing leaves the remembered
        // directory unchanged.
        m_listings.remember(client, account.key(), directory);
        return {0, listingDocument(directory, listing.entries, listing.skipped)};
    } catch (const FtpError &error) {
        // Reply code 0 becomes -1, because 0 in the outcome means success.
        return {error.replyCode() != 0 ? error.replyCode() : -1, error.message()};
    }
}

QString FtpService::resolvePath(const FtpAccount &account, const QString &path, const ClientSession &client) const {
    if (path.startsWith(u'/'))
        return path;
    const std::optional<QString> listed = m_listings.lastListed(client, account.key());
    if (!listed || listed->isEmpty())
        return path;
    const QString &directory = *listed;
    // After a listing of "/pub" or "/pub/", "a.txt" becomes "/pub/a.txt" either way.
    return directory.endsWith(u'/') ? QString(directory + path) : QString(directory + u'/' + path);
}

std::unique_ptr<Download> FtpService::openDownload(const FtpAccount &account, const QString &path,
                                                   const ClientSession &client, qint64 offset) {
    const QString remotePath = resolvePath(account, path, client);
    FtpSessionPool::Lease session = m_pool.acquire(account);
    session->beginDownload(remotePath, offset);
    // The lease moves into the Download, since streamTo() must continue on the very session that
    // began the transfer.
    return std::make_unique<Download>(std::move(session), remotePath);
}

} // namespace quenza::ftpservice
