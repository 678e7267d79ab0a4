#include "ftpservice/FtpSession.h"

#include "ftpservice/FtpError.h"
#include "ftpservice/FtpUrl.h"

#include <QByteArray>

#include <curl/curl.h>

#include <sys/select.h>

#include <cctype>

namespace quenza::ftpservice {

namespace {

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kResponseTimeoutSeconds = 60;
// A data connection that moves no byte for this long is given up.
constexpr long kStallSeconds = 60;
constexpr long kBufferSize = 256 * 1024;
constexpr int kPollCapMs = 50;
constexpr int kNoSocketPollMs = 1;
// A listing is held in memory whole; a directory this large is refused rather than exhausting it.
constexpr qsizetype kMaxListingBytes = 32 * 1024 * 1024;

} // namespace

struct FtpSession::Private {
    explicit Private(FtpAccount a)
        : account(std::move(a))
        , multi(curl_multi_init())
        , easy(curl_easy_init()) {}

    ~Private() {
        if (attached)
            curl_multi_remove_handle(multi, easy);
        // The multi handle owns the connection cache; cleaning it up closes the control connection.
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        if (quote)
            curl_slist_free_all(quote);
    }

    enum class Sink { None, Listing, PauseUntilConsumer, Consumer };

    FtpAccount account;
    CURLM *multi;
    CURL *easy;
    bool attached = false;
    bool reusable = true;
    bool featuresKnown = false;
    bool mlsdOffered = false;
    bool probingFeatures = false;

    // Per transfer.
    Sink sink = Sink::None;
    QByteArray listing;
    bool listingTooLarge = false;
    const Consumer *consumer = nullptr;
    bool paused = false;
    bool finished = false;
    CURLcode result = CURLE_OK;
    QByteArray lastReply;
    curl_slist *quote = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    static size_t onHeader(char *data, size_t size, size_t count, void *user) {
        auto *self = static_cast<Private *>(user);
        QByteArray line(data, qsizetype(size * count));
        line = line.trimmed();
        // Every server reply line passes here; the last final line ("550 reason") explains a failure.
        if (line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] == ' ')
            self->lastReply = line;
        if (self->probingFeatures && line.toUpper().startsWith("MLST"))
            self->mlsdOffered = true;
        return size * count;
    }

    static size_t onData(char *data, size_t size, size_t count, void *user) {
        auto *self = static_cast<Private *>(user);
        const size_t bytes = size * count;
        switch (self->sink) {
        case Sink::Listing:
            if (self->listing.size() + qsizetype(bytes) > kMaxListingBytes) {
                self->listingTooLarge = true;
                return 0;
            }
            self->listing.append(data, qsizetype(bytes));
            return bytes;
        case Sink::PauseUntilConsumer:
            // libcurl keeps these bytes and hands them over again once the transfer is resumed.
            self->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        case Sink::Consumer:
            return (*self->consumer)(data, bytes) ? bytes : 0;
        case Sink::None:
            break;
        }
        return 0;
    }

    void prepare(const QByteArray &url) {
        curl_easy_reset(easy);
        errorBuffer[0] = '\0';
        lastReply.clear();
        finished = false;
        paused = false;
        result = CURLE_OK;
        const QByteArray user = account.user.toUtf8();
        const QByteArray password = account.password.toUtf8();
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
        curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBufferSize);
        curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Private::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Private::onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    }

    void start() {
        curl_multi_add_handle(multi, easy);
        attached = true;
    }

    // Runs the transfer until it ends, or, with stopWhenPaused, until the first bytes are held back.
    void drive(bool stopWhenPaused) {
        while (!finished) {
            int running = 0;
            const CURLMcode code = curl_multi_perform(multi, &running);
            if (code != CURLM_OK)
                fail(QString::fromUtf8(curl_multi_strerror(code)));
            int queued = 0;
            while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    result = message->data.result;
                    finished = true;
                }
            }
            if (finished || (stopWhenPaused && paused))
                break;
            // libcurl does not always arm a timer for a step that needs no socket: after the passive
            // reply it connects the data socket only on the next call, and it ends a refused transfer
            // the same way. With no socket to watch it is called again almost at once; otherwise the
            // wait is capped for such steps all the same.
            curl_multi_poll(multi, nullptr, 0, watchesSockets() ? kPollCapMs : kNoSocketPollMs, nullptr);
        }
        if (finished) {
            curl_multi_remove_handle(multi, easy);
            attached = false;
        }
    }

    // Whether libcurl waits on a socket now. Sockets beyond FD_SETSIZE are not reported, which only
    // makes the wait shorter.
    bool watchesSockets() const {
        fd_set reading, writing, failing;
        FD_ZERO(&reading);
        FD_ZERO(&writing);
        FD_ZERO(&failing);
        int highest = -1;
        curl_multi_fdset(multi, &reading, &writing, &failing, &highest);
        return highest >= 0;
    }

    [[noreturn]] void fail(const QString &reason) {
        reusable = false;
        throw FtpError(reason, 0);
    }

    // Turns a finished transfer's outcome into an error, preferring the server's own words.
    void checkResult(const QString &context) {
        if (result == CURLE_OK)
            return;
        reusable = false;
        long replyCode = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &replyCode);
        QString reason;
        if (replyCode >= 400 && !lastReply.isEmpty())
            reason = QString::fromUtf8(lastReply);
        else if (listingTooLarge)
            reason = QStringLiteral("the listing is larger than %1 bytes").arg(kMaxListingBytes);
        else if (errorBuffer[0] != '\0')
            reason = QString::fromUtf8(errorBuffer);
        else
            reason = QString::fromUtf8(curl_easy_strerror(result));
        throw FtpError(context + QStringLiteral(": ") + reason, replyCode >= 400 ? int(replyCode) : 0);
    }

    void ensureFeaturesKnown() {
        if (featuresKnown)
            return;
        prepare(ftpUrl(account, QStringLiteral("/"), FtpUrlKind::Directory));
        if (quote)
            curl_slist_free_all(quote);
        // The asterisk lets the request go on when a server does not know FEAT.
        quote = curl_slist_append(nullptr, "*FEAT");
        curl_easy_setopt(easy, CURLOPT_QUOTE, quote);
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        sink = Sink::None;
        probingFeatures = true;
        mlsdOffered = false;
        start();
        drive(false);
        probingFeatures = false;
        checkResult(QStringLiteral("Cannot sign on to %1").arg(account.displayName()));
        featuresKnown = true;
    }
};

FtpSession::FtpSession(FtpAccount account)
    : d(std::make_unique<Private>(std::move(account))) {
    if (!d->multi || !d->easy)
        throw FtpError(QStringLiteral("Cannot create an FTP transfer: out of memory"), 0);
}

FtpSession::~FtpSession() = default;

const FtpAccount &FtpSession::account() const {
    return d->account;
}

bool FtpSession::isReusable() const {
    return d->reusable;
}

ftp::DirectoryListing FtpSession::list(const QString &directory) {
    d->ensureFeaturesKnown();
    d->prepare(ftpUrl(d->account, directory, FtpUrlKind::Directory));
    if (d->mlsdOffered)
        curl_easy_setopt(d->easy, CURLOPT_CUSTOMREQUEST, "MLSD");
    d->sink = Private::Sink::Listing;
    d->listing.clear();
    d->listingTooLarge = false;
    d->start();
    d->drive(false);
    d->checkResult(QStringLiteral("Cannot list %1 on %2").arg(directory, d->account.displayName()));
    ftp::DirectoryListing listing =
        ftp::parseDirectoryListing(d->listing, d->mlsdOffered ? ftp::ListingFormat::Mlsd : ftp::ListingFormat::List);
    d->listing = QByteArray();
    return listing;
}

void FtpSession::beginDownload(const QString &path, qint64 offset) {
    d->ensureFeaturesKnown();
    d->prepare(ftpUrl(d->account, path, FtpUrlKind::File));
    if (offset > 0)
        curl_easy_setopt(d->easy, CURLOPT_RESUME_FROM_LARGE, curl_off_t(offset));
    d->sink = Private::Sink::PauseUntilConsumer;
    d->start();
    d->drive(true);
    d->checkResult(QStringLiteral("Cannot download %1 from %2").arg(path, d->account.displayName()));
    // A transfer held back half-way leaves the connection busy until continueDownload ends it.
    if (!d->finished)
        d->reusable = false;
}

void FtpSession::continueDownload(const Consumer &consumer) {
    if (d->finished)
        return; // an empty file: nothing was held back
    d->consumer = &consumer;
    d->sink = Private::Sink::Consumer;
    // Resuming hands the held-back bytes to the consumer before it returns.
    curl_easy_pause(d->easy, CURLPAUSE_CONT);
    d->drive(false);
    d->consumer = nullptr;
    d->checkResult(QStringLiteral("Download from %1 broke off").arg(d->account.displayName()));
    d->reusable = true;
}

} // namespace quenza::ftpservice
