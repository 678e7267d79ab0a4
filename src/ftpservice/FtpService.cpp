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

ListingOutcome FtpService::listDirectory(const FtpAccount &account, const QString &directory) {
    try {
        FtpSessionPool::Lease session = m_pool.acquire(account);
        const QList<ftp::FtpEntry> entries = session->list(directory);
        {
            std::lock_guard lock(m_mutex);
            m_lastListed[account.key()] = directory;
        }
        return {0, listingDocument(directory, entries)};
    } catch (const FtpError &error) {
        return {error.replyCode() != 0 ? error.replyCode() : -1, error.message()};
    }
}

QString FtpService::resolvePath(const FtpAccount &account, const QString &path) const {
    if (path.startsWith(u'/'))
        return path;
    std::lock_guard lock(m_mutex);
    const auto found = m_lastListed.find(account.key());
    if (found == m_lastListed.end() || found->second.isEmpty())
        return path;
    const QString &directory = found->second;
    return directory.endsWith(u'/') ? QString(directory + path) : QString(directory + u'/' + path);
}

std::unique_ptr<Download> FtpService::openDownload(const FtpAccount &account, const QString &path) {
    const QString remotePath = resolvePath(account, path);
    FtpSessionPool::Lease session = m_pool.acquire(account);
    session->beginDownload(remotePath);
    return std::make_unique<Download>(std::move(session), remotePath);
}

} // namespace quenza::ftpservice
