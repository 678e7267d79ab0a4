#include "platform/Shell.h"

#include "platform/ContentHash.h"
#include "platform/Errors.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace quenza {

namespace {

QByteArray nativePath(const QString &path) {
    return QFile::encodeName(path);
}

QString joined(const QString &directory, const QString &name) {
    return directory + QLatin1Char('/') + name;
}

// Closes a descriptor when it goes out of scope.
class Descriptor final {
public:
    explicit Descriptor(int fd)
        : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    // Closes now and reports whether the last writes reached the file.
    bool close() {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// A few MiB at a time, so a large file moves the figures and can be cancelled part-way.
constexpr size_t copyChunk = size_t(4) << 20;
// Below this a file is read and written (a thread to hash it costs more than it saves), and read
// into memory once however many copies are made of it.
constexpr off_t smallFile = 256 << 10;

bool writeAll(int out, const char *data, size_t size) {
    for (size_t written = 0; written < size;) {
        const ssize_t w = ::write(out, data + written, size - written);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += size_t(w);
    }
    return true;
}

// Reads from `in` at `offset`, retrying interruptions; -1 on error.
ssize_t readAt(int in, char *buffer, size_t size, off_t offset) {
    for (;;) {
        const ssize_t n = ::pread(in, buffer, size, offset);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// The digest of a large copy, computed on a thread of its own from the source's page cache while
// the kernel copies, so hashing adds little to the copy's time. It hashes exactly the bytes the
// copy has reported as written, in order.
class ParallelHash final {
public:
    ParallelHash(int in, ContentHash &hash)
        : m_in(in)
        , m_hash(hash)
        , m_thread([this] { work(); }) {}
    ~ParallelHash() {
        if (m_thread.joinable())
            finish();
    }
    ParallelHash(const ParallelHash &) = delete;
    ParallelHash &operator=(const ParallelHash &) = delete;

    void copied(off_t upTo) {
        {
            const std::lock_guard lock(m_mutex);
            m_copied = upTo;
        }
        m_changed.notify_one();
    }
    // Waits for the digest of everything reported; false when the source could not be read.
    bool finish() {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_changed.notify_one();
        m_thread.join();
        return !m_failed;
    }

private:
    void work() {
        std::unique_ptr<char[]> buffer(new char[copyChunk]);
        off_t hashed = 0;
        for (;;) {
            off_t upTo = 0;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_copied > hashed || m_finished; });
                upTo = m_copied;
                if (upTo <= hashed)
                    return; // finished, everything hashed
            }
            while (hashed < upTo) {
                const ssize_t n =
                    readAt(m_in, buffer.get(), std::min<size_t>(copyChunk, size_t(upTo - hashed)), hashed);
                if (n <= 0) {
                    m_failed = true;
                    return;
                }
                m_hash.add(buffer.get(), size_t(n));
                hashed += n;
            }
        }
    }

    int m_in;
    ContentHash &m_hash;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    off_t m_copied = 0;
    bool m_finished = false;
    std::atomic<bool> m_failed = false;
    std::thread m_thread;
};

// Copies by reading and writing, hashing what it writes: small files, and file systems without an
// in-kernel copy. Starts at `copied`.
bool copyByReading(int in, int out, off_t copied, ContentHash &hash, JobReport &report) {
    thread_local std::unique_ptr<char[]> buffer(new char[copyChunk]);
    for (;;) {
        const ssize_t n = readAt(in, buffer.get(), copyChunk, copied);
        if (n == 0)
            return true;
        if (n < 0 || !writeAll(out, buffer.get(), size_t(n)))
            return false;
        hash.add(buffer.get(), size_t(n));
        copied += n;
        report.addBytes(n);
    }
}

// Reads `in` from its start to its end into `content` (room for `expected` bytes and one more, so
// the end shows without growing it), hashing it; false on a read error.
bool readWhole(int in, off_t expected, QByteArray &content, ContentHash &hash) {
    content.resize(qsizetype(expected) + 1);
    qsizetype have = 0;
    for (;;) {
        if (have == content.size())
            content.resize(have + qsizetype(copyChunk >> 6));
        const ssize_t n = readAt(in, content.data() + have, size_t(content.size() - have), off_t(have));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        have += n;
    }
    content.resize(have);
    hash.add(content.constData(), size_t(have));
    return true;
}

// Copies the content of a file larger than smallFile from `in` to `out`, hashing what it writes and
// reporting each chunk to `report` (where a cancel stops it): in the kernel while another thread
// hashes it, else by reading and writing. Returns false on a read or write error.
bool copyContent(int in, int out, off_t size, ContentHash &hash, JobReport &report) {
    off_t copied = 0;
    {
        ParallelHash parallel(in, hash);
        while (copied < size) {
            const size_t want = std::min<size_t>(copyChunk, size_t(size - copied));
            off_t from = copied;
            const ssize_t n = ::copy_file_range(in, &from, out, nullptr, want, 0);
            if (n > 0) {
                copied += n;
                parallel.copied(copied);
                report.addBytes(n);
                continue;
            }
            if (n == 0)
                break; // the file shrank while it was copied; what there was is copied
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return false;
            break; // no copy in the kernel here: the rest by reading
        }
        if (!parallel.finish())
            return false;
    }
    if (copied >= size)
        return true;
    if (::lseek(out, copied, SEEK_SET) != copied)
        return false;
    return copyByReading(in, out, copied, hash, report);
}

const QLatin1String temporaryMark(".parcial-");

// ".<name>.parcial-XXXXXX" beside `finalPath`: hidden, so lists do not show it, and recognisable by
// a later run. Long names are shortened to stay within the file system's limit.
QByteArray temporaryTemplate(const QString &finalPath) {
    const QFileInfo info(finalPath);
    QByteArray name = QFile::encodeName(info.fileName());
    if (name.size() > 200)
        name.truncate(200);
    return QFile::encodeName(info.path()) + "/." + name + QByteArray(temporaryMark.data()) + "XXXXXX";
}

// Directories already cleaned of leftovers by this process: a leftover comes only from a process
// that is gone, so once per directory and process is enough.
bool firstVisit(const QString &directory) {
    static std::mutex mutex;
    static QSet<QString> visited;
    const std::lock_guard lock(mutex);
    if (visited.contains(directory))
        return false;
    visited.insert(directory);
    return true;
}

void removeLeftoversOnce(const QString &directory) {
    if (firstVisit(QDir::cleanPath(directory)))
        removeLeftoverCopies(directory);
}

// How `renameat2` refuses to replace, with a fallback for file systems that do not support it.
bool renameNoReplace(const QByteArray &from, const QByteArray &to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

timespec realtimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

qint64 nanoseconds(const timespec &t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The names of folders looked up regardless of letter case, as last read, each under its name in
// one letter case. A folder's names are read again once its modification or change time, or the
// folder itself, is no longer what it was; a file this process adds to a folder it knows is added
// to what it knows, so filling a folder of many files does not read it again for every file.
//
// Folder times have the resolution of the file system's clock tick (or of its stored times), so a
// name another process adds within the tick of our look leaves them as they were. As for any
// racy time stamp: a look at a folder whose times are not older than the look by that resolution is
// not trusted the next time, and the names are read again. Our own adds leave such recent times
// all the time while a folder fills; what they tell is trusted for the rest of their tick, and read
// again at the first look after it, so another process's name added meanwhile is seen from then on.
class FolderNames final {
public:
    static FolderNames &instance() {
        static FolderNames names;
        return names;
    }

    // What the known names of `directory` say about `name` (see lookUpIgnoringCase); nothing when
    // the folder is not known or what is known of it is not to be trusted.
    std::optional<EntryLookup> known(const QString &directory, const QString &name) {
        const std::lock_guard lock(m_mutex);
        const auto folder = m_folders.find(directory);
        if (folder == m_folders.end())
            return std::nullopt;
        const timespec now = realtimeNow();
        struct stat st {};
        const QByteArray path = nativePath(directory);
        if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            m_folders.erase(folder);
            return EntryLookup{};
        }
        if (!folder->trusted(st, now))
            return std::nullopt;
        return EntryLookup{true, folder->entry(name)};
    }

    // Reads the names of `directory` and answers as known() does.
    EntryLookup read(const QString &directory, const QString &name) {
        const timespec now = realtimeNow();
        struct stat st {};
        const QByteArray path = nativePath(directory);
        if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return {};
        const std::lock_guard lock(m_mutex);
        if (m_folders.size() >= maxFolders && !m_folders.contains(directory))
            m_folders.clear();
        Folder &folder = m_folders[directory];
        folder.read(path, st, now);
        return {true, folder.entry(name)};
    }

    // This process has just added `name` to `directory`.
    void added(const QString &directory, const QString &name) {
        const std::lock_guard lock(m_mutex);
        const auto folder = m_folders.find(directory);
        if (folder == m_folders.end())
            return;
        const timespec now = realtimeNow();
        struct stat st {};
        if (::stat(nativePath(directory).constData(), &st) != 0 || st.st_dev != folder->dev ||
            st.st_ino != folder->ino) {
            m_folders.erase(folder);
            return;
        }
        folder->learn(name);
        folder->observed(st, now);
        folder->ownModified = st.st_mtim;
        folder->ownChanged = st.st_ctim;
        folder->ownChange = true;
    }

private:
    static constexpr qsizetype maxFolders = 256;

    struct Folder {
        dev_t dev = 0;
        ino_t ino = 0;
        timespec modified{};
        timespec changed{};
        timespec observedAt{}; // when the times above were taken
        qint64 resolution = 0; // of the folder's times, in nanoseconds
        bool valid = false;
        bool racy = false;       // the times were not older than their look by the resolution
        bool ownChange = false;  // the times are those our own last add left
        bool mustReread = false; // a racy look not explained by our own add: not to be trusted
        timespec ownModified{};  // the times right after our own last add
        timespec ownChanged{};
        QHash<QString, QString> byFolded;   // the first entry of each folded name
        QHash<QString, QStringList> others; // further entries of folded names held more than once

        bool sameTimes(const struct stat &st) const {
            return st.st_dev == dev && st.st_ino == ino && nanoseconds(st.st_mtim) == nanoseconds(modified) &&
                   nanoseconds(st.st_ctim) == nanoseconds(changed);
        }

        bool trusted(const struct stat &st, const timespec &now) const {
            if (!valid || !sameTimes(st))
                return false;
            if (!racy)
                return true;
            if (mustReread || !ownChange)
                return false;
            return nanoseconds(now) - nanoseconds(observedAt) < resolution;
        }

        void observed(const struct stat &st, const timespec &now) {
            dev = st.st_dev;
            ino = st.st_ino;
            modified = st.st_mtim;
            changed = st.st_ctim;
            observedAt = now;
            // Whole seconds in both times: a file system that keeps seconds (two for FAT); else the
            // clock's tick, with room for a file server's own.
            const bool wholeSeconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
            resolution = wholeSeconds ? qint64(2000000000) : qint64(20000000);
            const qint64 latest = std::max(nanoseconds(st.st_mtim), nanoseconds(st.st_ctim));
            racy = latest + resolution > nanoseconds(now);
        }

        void read(const QByteArray &path, const struct stat &st, const timespec &now) {
            byFolded.clear();
            others.clear();
            observed(st, now);
            ownChange = nanoseconds(st.st_mtim) == nanoseconds(ownModified) &&
                        nanoseconds(st.st_ctim) == nanoseconds(ownChanged);
            mustReread = racy && !ownChange;
            valid = false;
            DIR *entries = ::opendir(path.constData());
            if (!entries)
                return; // not valid: read again next time
            while (const dirent *entry = ::readdir(entries)) {
                const char *entryName = entry->d_name;
                if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0)
                    continue;
                learn(QFile::decodeName(entryName));
            }
            ::closedir(entries);
            valid = true;
        }

        void learn(const QString &name) {
            const QString folded = name.toCaseFolded();
            const auto first = byFolded.constFind(folded);
            if (first == byFolded.cend())
                byFolded.insert(folded, name); // an earlier entry of that name stays first
            else if (*first != name && !others.value(folded).contains(name))
                others[folded].append(name);
        }

        std::optional<QString> entry(const QString &name) const {
            if (!valid)
                return std::nullopt;
            const QString folded = name.toCaseFolded();
            const auto first = byFolded.constFind(folded);
            if (first == byFolded.cend())
                return std::nullopt;
            if (*first != name && others.value(folded).contains(name))
                return name;
            return *first;
        }
    };

    std::mutex m_mutex;
    QHash<QString, Folder> m_folders;
};

// Gives the unnamed file `fd` (O_TMPFILE) the name `to`, failing when `to` exists. Through the
// descriptor itself where the kernel allows it to the file's opener, else through its /proc path.
bool linkUnnamed(int fd, const QByteArray &to) {
    static std::atomic<bool> byDescriptor = true;
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, to.constData(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM)
            return false;
        // Older kernels refuse it (ENOENT) without a capability; a missing folder fails the same way.
        const qsizetype slash = to.lastIndexOf('/');
        const QByteArray folder = slash > 0 ? to.left(slash) : QByteArray(slash == 0 ? "/" : ".");
        if (::access(folder.constData(), F_OK) != 0)
            return false;
        byDescriptor.store(false, std::memory_order_relaxed);
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0;
}

enum class Replace { Never, Always };
// Whether a copy that refuses to replace looks for its destination before it copies, or finds it
// only when the copy is to take its name (for callers that have just looked it up themselves).
enum class LookFirst { Yes, No };

} // namespace

// Opened on first use; a small file's bytes and digest are kept after its first copy.
struct CopySource::State {
    int fd = -1;
    int openError = 0; // errno of a failed open or stat
    bool statFailed = false;
    struct stat st {};
    bool read = false;
    bool readFailed = false;
    QByteArray content;
    QByteArray sha256;
};

CopySource::CopySource(QString path)
    : m_path(std::move(path))
    , d(std::make_unique<State>()) {}

CopySource::~CopySource() {
    if (d->fd >= 0)
        ::close(d->fd);
}

namespace {

// The copy of one file: written complete under a temporary name, then renamed into place; on any
// failure or cancel the temporary copy is removed.
// `shown` is the path the job reports: the final one when `destination` lies in a folder that is
// itself filling under a temporary name.
void copyAtomically(CopySource &source, const QString &destination, Replace replace, LookFirst lookFirst,
                    JobReport &report, FileAction action, const QString &shown) {
    CopySource::State &in = source.state();
    const auto failure = [&](const char *what) {
        return OSError::fromErrno(QStringLiteral("No se puede copiar \"%1\" a \"%2\" (%3)")
                                      .arg(source.path(), destination, QString::fromLatin1(what)));
    };
    const QByteArray to = nativePath(destination);
    if (in.fd < 0 && in.openError == 0) {
        in.fd = ::open(nativePath(source.path()).constData(), O_RDONLY | O_CLOEXEC);
        if (in.fd < 0) {
            in.openError = errno;
        } else if (::fstat(in.fd, &in.st) != 0) {
            in.openError = errno;
            in.statFailed = true;
        }
    }
    if (in.fd < 0) {
        errno = in.openError;
        const OSError error = failure("open");
        report.beginFile(source.path(), shown, 0, action);
        report.endFile(FileResult::Failed, error.message());
        throw error;
    }
    if (in.statFailed) {
        errno = in.openError;
        throw failure("stat");
    }
    const struct stat &st = in.st;
    report.beginFile(source.path(), shown, st.st_size, action);
    const auto alreadyThere = [&] {
        errno = EEXIST;
        const OSError error = failure("create");
        report.endFile(FileResult::Skipped, QStringLiteral("ya existe"));
        throw error;
    };
    struct stat existing {};
    if (replace == Replace::Never && lookFirst == LookFirst::Yes && ::lstat(to.constData(), &existing) == 0)
        alreadyThere();
    const qsizetype slash = destination.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? destination.left(slash) : QStringLiteral("/");
    removeLeftoversOnce(folder);
    // Where the file system allows, a new file is written without a name and linked under its name
    // once complete: a killed run leaves nothing, and a destination that appeared meanwhile makes
    // the link fail. Elsewhere, and to replace, a hidden temporary name is renamed into place.
    QByteArray temporary;
    const bool unnamed = replace == Replace::Never;
    int fd = unnamed ? ::open(nativePath(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    if (fd < 0) {
        temporary = temporaryTemplate(destination);
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    }
    Descriptor out(fd);
    if (out.get() < 0) {
        const OSError error = failure("create");
        report.endFile(FileResult::Failed, error.message());
        throw error;
    }
    // Held while the copy is written, so a later run can tell a live copy from a killed run's.
    if (!temporary.isEmpty())
        ::flock(out.get(), LOCK_EX);
    bool placed = false;
    const auto removeTemporary = qScopeGuard([&] {
        if (!placed && !temporary.isEmpty())
            ::unlink(temporary.constData());
    });
    const auto fail = [&](const char *what) {
        const OSError error = failure(what);
        report.endFile(FileResult::Failed, error.message());
        throw error;
    };
    bool written = false;
    QByteArray sha256;
    if (st.st_size <= smallFile) {
        if (!in.read) {
            ContentHash hash;
            in.read = true;
            in.readFailed = !readWhole(in.fd, st.st_size, in.content, hash);
            in.sha256 = hash.result();
        }
        written = !in.readFailed && writeAll(out.get(), in.content.constData(), size_t(in.content.size()));
        if (written)
            report.addBytes(in.content.size());
        sha256 = in.sha256;
    } else {
        ContentHash hash;
        written = copyContent(in.fd, out.get(), st.st_size, hash, report);
        sha256 = hash.result();
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (!written || ::fchmod(out.get(), st.st_mode & 07777) != 0 || ::futimens(out.get(), times) != 0)
        fail("write");
    if (temporary.isEmpty()) {
        if (!linkUnnamed(out.get(), to))
            errno == EEXIST ? alreadyThere() : fail("rename");
        placed = true;
        if (!out.close()) {
            ::unlink(to.constData()); // the last writes did not reach the file, which was not there before
            fail("write");
        }
    } else {
        // Closed before the rename, so writes a file system reports only at close fail the copy while
        // the destination still holds what it held; a duplicate keeps the lock until the rename, so
        // no sweep takes the complete copy for a leftover.
        Descriptor held(::dup(out.get()));
        if (held.get() < 0)
            fail("create");
        if (!out.close())
            fail("write");
        if (!(replace == Replace::Always ? ::rename(temporary.constData(), to.constData()) == 0
                                         : renameNoReplace(temporary, to)))
            (errno == EEXIST && replace == Replace::Never) ? alreadyThere() : fail("rename");
        placed = true;
    }
    FolderNames::instance().added(folder, destination.mid(slash + 1));
    report.endFile(FileResult::Done, {}, sha256);
}

// The files of a folder copy, copied and hashed ahead on worker threads into unnamed (or hidden,
// locked) files of their target folders, while the calling thread takes them in order: it reports
// each file to the job, waits for its copy with the job's progress and cancel, and only then gives
// it its name. Several files hash at once, so the digest the journal records costs little of the
// copy's time; nothing is named, reported or journalled out of order, and what was not placed when
// the pipeline ends (a cancel, a failure) is removed.
class CopyPipeline final {
public:
    struct File {
        QString source;
        QString target; // where it is written now
        QString shown;  // the path the job reports
        qint64 size = 0;
    };

    explicit CopyPipeline(std::vector<File> files)
        : m_items(files.size()) {
        for (size_t i = 0; i < files.size(); ++i) {
            if (files[i].size >= largeFile)
                m_large.push_back(i);
            m_items[i].file = std::move(files[i]);
        }
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const size_t workers = std::min<size_t>({maxWorkers, std::max(1u, cores - 1), m_items.size()});
        try {
            for (size_t i = 0; i < workers; ++i)
                m_workers.emplace_back([this] { work(); });
        } catch (...) {
            // No thread could be made: the workers already running are stopped and their files removed.
            stop();
            throw;
        }
    }
    ~CopyPipeline() { stop(); }
    CopyPipeline(const CopyPipeline &) = delete;
    CopyPipeline &operator=(const CopyPipeline &) = delete;

    // Places file `index` (taken in order) under its name, reporting it to `report`. Raises OSError
    // when it could not be copied (reported as failed) and JobCancelled on a cancel.
    void place(size_t index, JobReport &report, FileAction action) {
        Item &item = m_items[index];
        const File &file = item.file;
        report.beginFile(file.source, file.shown, file.size, action);
        qint64 reported = 0;
        const auto passOn = [&] {
            const qint64 copied = item.copied.load(std::memory_order_relaxed);
            if (copied > reported) {
                report.addBytes(copied - reported);
                reported = copied;
            } else {
                report.checkCancelled();
            }
        };
        for (;;) {
            std::unique_lock lock(m_mutex);
            if (m_done.wait_for(lock, Job::reportInterval, [&] { return item.done; }))
                break;
            lock.unlock();
            passOn();
        }
        passOn();
        const auto fail = [&](const char *what, int code) {
            errno = code;
            const OSError error = OSError::fromErrno(QStringLiteral("No se puede copiar \"%1\" a \"%2\" (%3)")
                                                         .arg(file.source, file.target, QString::fromLatin1(what)));
            report.endFile(FileResult::Failed, error.message());
            throw error;
        };
        if (item.error != 0)
            fail(item.what, item.error);
        const QByteArray to = nativePath(file.target);
        bool named = false;
        if (item.temporary.isEmpty()) {
            named = linkUnnamed(item.out, to);
        } else {
            named = renameNoReplace(item.temporary, to);
        }
        if (!named)
            fail("rename", errno);
        item.placed = true;
        if (::close(std::exchange(item.out, -1)) != 0) {
            const int code = errno;
            ::unlink(to.constData()); // the last writes did not reach the file
            fail("write", code);
        }
        // The workers get room again once half the files ahead are placed, so they wake up once
        // for many files rather than once a file.
        if (item.early || index + 1 + window >= m_limit + window / 2) {
            {
                const std::lock_guard lock(m_mutex);
                m_limit = std::max(m_limit, index + 1 + window);
                if (item.early)
                    --m_largeAhead;
            }
            m_wanted.notify_all();
        }
        report.endFile(FileResult::Done, {}, item.sha256);
    }

private:
    // Stops the workers and removes every file not placed under its name.
    void stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wanted.notify_all();
        for (std::thread &worker : m_workers)
            worker.join();
        for (Item &item : m_items) {
            if (item.out >= 0)
                ::close(item.out);
            if (!item.placed && !item.temporary.isEmpty())
                ::unlink(item.temporary.constData());
        }
    }
    // Files copied ahead of the one being placed, at most; each holds a descriptor until placed.
    static constexpr size_t window = 32;
    static constexpr size_t maxWorkers = 4;
    // A large file takes longer to hash than the files around it take to copy; so that its digest
    // does not hold up the files after it, up to this many large files are started early, beyond
    // the files copied ahead.
    static constexpr qint64 largeFile = qint64(copyChunk);
    static constexpr size_t largeAheadMax = 4;

    struct Item {
        File file;
        // Written by the worker before `done`, read by the placing thread after it.
        int out = -1;
        QByteArray temporary; // empty for an unnamed file
        QByteArray sha256;
        int error = 0;
        const char *what = nullptr;
        std::atomic<qint64> copied = 0;
        bool started = false; // guarded by m_mutex
        bool early = false;   // started as a large file beyond the files copied ahead
        bool done = false;    // guarded by m_mutex
        bool placed = false;
    };

    // The next file a worker is to copy: the next in order while it is among the files copied
    // ahead, else the next large file beyond them while few are. Called with m_mutex held.
    std::optional<size_t> pick() {
        while (m_next < m_items.size() && m_items[m_next].started)
            ++m_next;
        if (m_next < std::min(m_limit, m_items.size())) {
            m_items[m_next].started = true;
            return m_next++;
        }
        while (m_largeCursor < m_large.size() && m_items[m_large[m_largeCursor]].started)
            ++m_largeCursor;
        if (m_largeCursor == m_large.size() || m_largeAhead >= largeAheadMax)
            return std::nullopt;
        Item &item = m_items[m_large[m_largeCursor]];
        item.started = true;
        item.early = true;
        ++m_largeAhead;
        return m_large[m_largeCursor++];
    }

    void work() {
        std::unique_ptr<char[]> buffer(new char[copyChunk]);
        for (;;) {
            std::optional<size_t> picked;
            {
                std::unique_lock lock(m_mutex);
                m_wanted.wait(lock, [&] { return m_stop || (picked = pick()).has_value(); });
                if (m_stop)
                    return;
            }
            const size_t index = *picked;
            Item &item = m_items[index];
            copyUnplaced(item, buffer.get());
            {
                const std::lock_guard lock(m_mutex);
                item.done = true;
            }
            m_done.notify_all();
        }
    }

    // Writes the file's copy under no name (or a hidden, locked one), with its permission bits and
    // times, hashing exactly the bytes written.
    void copyUnplaced(Item &item, char *buffer) {
        const auto failed = [&](const char *what) {
            item.error = errno != 0 ? errno : EIO;
            item.what = what;
        };
        Descriptor in(::open(nativePath(item.file.source).constData(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        if (in.get() < 0)
            return failed("open");
        if (::fstat(in.get(), &st) != 0)
            return failed("stat");
        const QByteArray folder = nativePath(QFileInfo(item.file.target).path());
        item.out = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (item.out < 0) {
            QByteArray temporary = temporaryTemplate(item.file.target);
            item.out = ::mkostemp(temporary.data(), O_CLOEXEC);
            if (item.out < 0)
                return failed("create");
            item.temporary = temporary;
            // Held while the copy is written, so a later run can tell a live copy from a killed run's.
            ::flock(item.out, LOCK_EX);
        }
        ContentHash hash;
        for (off_t copied = 0;;) {
            if (stopping())
                return failed("cancel");
            const ssize_t n = readAt(in.get(), buffer, copyChunk, copied);
            if (n == 0)
                break;
            if (n < 0)
                return failed("read");
            if (!writeAll(item.out, buffer, size_t(n)))
                return failed("write");
            hash.add(buffer, size_t(n));
            copied += n;
            item.copied.store(copied, std::memory_order_relaxed);
        }
        const timespec times[2] = {st.st_atim, st.st_mtim};
        if (::fchmod(item.out, st.st_mode & 07777) != 0 || ::futimens(item.out, times) != 0)
            return failed("write");
        item.sha256 = hash.result();
    }

    bool stopping() {
        const std::lock_guard lock(m_mutex);
        return m_stop;
    }

    std::vector<Item> m_items;
    std::mutex m_mutex;
    std::condition_variable m_wanted; // a worker may start another file, or stop
    std::condition_variable m_done;   // a file is copied
    size_t m_next = 0;                // the next file in order a worker starts
    size_t m_limit = window;          // files from here on wait until earlier ones are placed
    std::vector<size_t> m_large;      // the large files, in order
    size_t m_largeCursor = 0;         // the next large file that may start early
    size_t m_largeAhead = 0;          // large files started early and not yet placed
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

// Raised inside a transfer when the user cancels; turned into the Cancelled outcome at the top.
struct TransferCancelled {};

// Raised inside a transfer on a failure; turned into the Failed outcome at the top.
struct TransferFailed {
    QString message;
};

enum class Kind { Missing, Directory, Other };

Kind kindOf(const QString &path) {
    struct stat st {};
    if (::lstat(nativePath(path).constData(), &st) != 0)
        return Kind::Missing;
    return S_ISDIR(st.st_mode) ? Kind::Directory : Kind::Other;
}

// One run of transferFolder: the answers that hold for the rest of it and the job it reports to.
class FolderTransfer final {
public:
    FolderTransfer(FolderTransferMode mode, JobReport &report)
        : m_mode(mode)
        , m_report(report) {}

    FolderTransferResult run(const QString &sourceFolder, const QString &destinationDirectory);

private:
    enum class FileAnswer { Ask, ReplaceAll, SkipAll };

    FileAction action() const { return m_mode == FolderTransferMode::Move ? FileAction::Move : FileAction::Copy; }
    void countTotals(const QString &path);
    // Moves or copies `source` to the missing `target`; `counted` when its files are already in the
    // job's totals.
    void transferNew(const QString &source, const QString &target, bool counted);
    // Reports what a rename moved from `from` to `to`: the folder as one entry, or, when its files
    // are already in the totals, each of them.
    void reportRenamed(const QString &from, const QString &to, bool counted);
    // Merges the folder `source` into the existing folder `target`.
    void merge(const QString &source, const QString &target);
    // Whether to replace the existing `target` by `source`; raises on cancel.
    bool confirmReplace(const QString &target);
    // One step of copying a folder, in the order they are taken: a file to place, a link to copy, or
    // a folder whose entries are all in place.
    struct CopyStep {
        enum class Kind { File, Link, FolderFull };
        Kind kind;
        QString from;
        QString to;
        QString shown;
        struct stat st;
        size_t file; // the file's place in the pipeline
    };
    struct CopyPlan {
        std::vector<CopyStep> steps;
        std::vector<CopyPipeline::File> files;
    };
    // Walks `source`, making its folders below `target` and listing what to copy into them.
    void planCopy(const QString &source, const QString &target, const QString &shown, CopyPlan &plan);
    // Copies the folder `source` into the empty folder `target`, which takes the name `shown` once
    // complete; adds what it copies to the job's totals unless `counted`.
    void copyInto(const QString &source, const QString &target, const QString &shown, bool counted);
    void copyEntry(const QString &source, const QString &target, const QString &shown);
    // After a move by copying, the sources go, deepest first: their content is now in place.
    void removeSources(const QString &source);

    FolderTransferMode m_mode;
    JobReport &m_report;
    FileAnswer m_fileAnswer = FileAnswer::Ask;
};

FolderTransferResult FolderTransfer::run(const QString &sourceFolder, const QString &destinationDirectory) {
    const QString source = QDir::cleanPath(QDir(sourceFolder).absolutePath());
    const bool moving = m_mode == FolderTransferMode::Move;
    try {
        if (!QFileInfo(source).isDir())
            throw TransferFailed{QStringLiteral("La carpeta \"%1\" no existe.").arg(sourceFolder)};
        const QString destination = QDir::cleanPath(QDir(destinationDirectory).absolutePath());
        const auto refuseWithin = [&] {
            return TransferFailed{QStringLiteral("No se puede %1 la carpeta \"%2\": la carpeta de destino \"%3\" está "
                                                 "dentro de ella.")
                                      .arg(moving ? QStringLiteral("mover") : QStringLiteral("copiar"), sourceFolder,
                                           destinationDirectory)};
        };
        // Checked on the written paths before anything is created, and on the real ones after.
        if (isWithin(destination, source))
            throw refuseWithin();
        if (!QDir().mkpath(destination))
            throw TransferFailed{QStringLiteral("No se puede crear la carpeta \"%1\".").arg(destinationDirectory)};

        const QString realSource = QFileInfo(source).canonicalFilePath();
        const QString realDestination = QFileInfo(destination).canonicalFilePath();
        if (isWithin(realDestination, realSource))
            throw refuseWithin();

        const QString name = QFileInfo(source).fileName();
        const QString target = childPathIgnoringCase(destination, name);
        // A copy of a folder reached through a symbolic link copies the folder's content; a move
        // moves what is named.
        const QString walked = moving ? source : realSource;
        switch (kindOf(target)) {
        case Kind::Missing:
            transferNew(walked, target, false);
            break;
        case Kind::Directory: {
            if (QFileInfo(target).canonicalFilePath() == realSource)
                throw TransferFailed{
                    QStringLiteral("La carpeta de destino \"%1\" es la misma carpeta de origen.").arg(target)};
            const int answer = prompts().question(
                QStringLiteral("Confirmar combinación de carpetas"),
                QStringLiteral("La carpeta \"%1\" ya contiene una carpeta llamada \"%2\".\n¿Desea combinar con ella la "
                               "carpeta \"%3\"? Antes de reemplazar un archivo se le preguntará.")
                    .arg(destinationDirectory, QFileInfo(target).fileName(), sourceFolder),
                mergeFolderChoices(), 2);
            if (answer == 1)
                return {};
            if (answer != 0)
                throw TransferCancelled{};
            countTotals(walked);
            merge(walked, target);
            break;
        }
        case Kind::Other:
            throw TransferFailed{QStringLiteral("Ya existe un archivo llamado \"%1\" en la carpeta \"%2\".")
                                     .arg(name, destinationDirectory)};
        }
        return {};
    } catch (const TransferCancelled &) {
        return {FolderTransferOutcome::Cancelled,
                QStringLiteral("Se canceló la operación sobre la carpeta \"%1\".").arg(sourceFolder)};
    } catch (const TransferFailed &failure) {
        return {FolderTransferOutcome::Failed, failure.message};
    } catch (const std::exception &error) {
        return {FolderTransferOutcome::Failed, messageOf(error)};
    }
}

// Files (and links) below `path`, or `path` itself when it is not a folder.
QList<QPair<QString, qint64>> filesOf(const QString &path) {
    QList<QPair<QString, qint64>> files;
    if (kindOf(path) != Kind::Directory) {
        files.append({QString(), QFileInfo(path).size()});
        return files;
    }
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        if (!info.isDir() || info.isSymLink())
            files.append({entries.filePath().mid(path.size()), info.isSymLink() ? 0 : info.size()});
    }
    return files;
}

void FolderTransfer::countTotals(const QString &path) {
    qint64 bytes = 0;
    const auto files = filesOf(path);
    for (const auto &file : files)
        bytes += file.second;
    m_report.addToTotals(files.size(), bytes);
}

void FolderTransfer::transferNew(const QString &source, const QString &target, bool counted) {
    m_report.checkCancelled();
    if (m_mode == FolderTransferMode::Move) {
        if (::rename(nativePath(source).constData(), nativePath(target).constData()) == 0) {
            reportRenamed(source, target, counted);
            return;
        }
        if (errno != EXDEV)
            throw TransferFailed{
                OSError::fromErrno(QStringLiteral("No se puede mover \"%1\" a \"%2\"").arg(source, target)).message()};
    }
    struct stat st {};
    if (::lstat(nativePath(source).constData(), &st) != 0)
        throw TransferFailed{OSError::fromErrno(QStringLiteral("No se puede leer \"%1\"").arg(source)).message()};
    if (!S_ISDIR(st.st_mode)) {
        if (!counted)
            countTotals(source);
        copyEntry(source, target, target);
        if (m_mode == FolderTransferMode::Move)
            removeSources(source);
        return;
    }
    // The whole folder fills under a temporary name and takes its name once complete; only then
    // does a move remove its sources.
    try {
        TemporaryFolder folder(target);
        copyInto(source, folder.path(), target, counted);
        const QByteArray path = nativePath(folder.path());
        ::chmod(path.constData(), st.st_mode & 07777);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, path.constData(), times, 0);
        folder.commit();
    } catch (const OSError &error) {
        throw TransferFailed{error.message()};
    }
    if (m_mode == FolderTransferMode::Move)
        removeSources(source);
}

void FolderTransfer::reportRenamed(const QString &from, const QString &to, bool counted) {
    // A whole folder renamed in one step is one entry: the journal's line says where everything
    // below it went, and walking it only to report would cost more than the move.
    if (!counted) {
        m_report.addToTotals(1, 0);
        m_report.beginFile(from, to, 0, FileAction::Move);
        m_report.endFile(FileResult::Done);
        return;
    }
    for (const auto &[relative, size] : filesOf(to)) {
        m_report.beginFile(from + relative, to + relative, size, FileAction::Move);
        m_report.addBytes(size);
        m_report.endFile(FileResult::Done);
    }
}

void FolderTransfer::merge(const QString &source, const QString &target) {
    const QStringList names =
        QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        m_report.checkCancelled();
        const QString from = joined(source, name);
        const QString to = childPathIgnoringCase(target, name);
        const Kind fromKind = kindOf(from);
        const Kind toKind = kindOf(to);
        if (toKind == Kind::Missing) {
            transferNew(from, to, true);
        } else if (fromKind == Kind::Directory && toKind == Kind::Directory) {
            merge(from, to);
        } else if (confirmReplace(to)) {
            // The replaced entry goes first, so nothing is lost if the run stops before the new copy
            // is in place: the old one is in the trash and the source is still there.
            try {
                moveToTrash(to, m_report);
            } catch (const Error &) {
                throw TransferFailed{
                    QStringLiteral("No se puede enviar \"%1\" a la papelera; no se reemplazó.").arg(to)};
            }
            transferNew(from, to, true);
        } else {
            for (const auto &[relative, size] : filesOf(from)) {
                m_report.beginFile(from + relative, to + relative, size, action());
                m_report.endFile(FileResult::Skipped, QStringLiteral("omitido por el usuario"));
            }
        }
    }
    if (m_mode == FolderTransferMode::Move)
        ::rmdir(nativePath(source).constData()); // stays when it still holds skipped entries
}

bool FolderTransfer::confirmReplace(const QString &target) {
    if (m_fileAnswer != FileAnswer::Ask)
        return m_fileAnswer == FileAnswer::ReplaceAll;
    const QFileInfo info(target);
    const int answer = prompts().question(
        QStringLiteral("Confirmar reemplazo de archivo"),
        QStringLiteral("La carpeta \"%1\" ya contiene un elemento llamado \"%2\".\n¿Desea reemplazarlo? El elemento "
                       "existente se enviará a la papelera.")
            .arg(info.path(), info.fileName()),
        replaceFileChoices(), 4);
    switch (answer) {
    case 0:
        return true;
    case 1:
        m_fileAnswer = FileAnswer::ReplaceAll;
        return true;
    case 2:
        return false;
    case 3:
        m_fileAnswer = FileAnswer::SkipAll;
        return false;
    default:
        throw TransferCancelled{};
    }
}

void FolderTransfer::planCopy(const QString &source, const QString &target, const QString &shown, CopyPlan &plan) {
    const QStringList names =
        QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        m_report.checkCancelled();
        const QString from = joined(source, name);
        const QString to = joined(target, name);
        const QString shownTo = joined(shown, name);
        struct stat st {};
        if (::lstat(nativePath(from).constData(), &st) != 0)
            throw TransferFailed{OSError::fromErrno(QStringLiteral("No se puede leer \"%1\"").arg(from)).message()};
        if (S_ISLNK(st.st_mode)) {
            plan.steps.push_back({CopyStep::Kind::Link, from, to, shownTo, st, 0});
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            plan.steps.push_back({CopyStep::Kind::File, from, to, shownTo, st, plan.files.size()});
            plan.files.push_back({from, to, shownTo, st.st_size});
            continue;
        }
        // Made now, so the files below can be copied ahead into it; owner access while it fills,
        // its own permissions and time once it is full.
        if (::mkdir(nativePath(to).constData(), 0700) != 0)
            throw TransferFailed{
                OSError::fromErrno(QStringLiteral("No se puede crear la carpeta \"%1\"").arg(to)).message()};
        planCopy(from, to, shownTo, plan);
        plan.steps.push_back({CopyStep::Kind::FolderFull, from, to, shownTo, st, 0});
    }
}

void FolderTransfer::copyInto(const QString &source, const QString &target, const QString &shown, bool counted) {
    CopyPlan plan;
    planCopy(source, target, shown, plan);
    // The walk that plans the copy gives the totals: files and links, the links with no bytes.
    if (!counted) {
        qint64 bytes = 0;
        for (const CopyPipeline::File &file : plan.files)
            bytes += file.size;
        const auto links = std::count_if(plan.steps.cbegin(), plan.steps.cend(),
                                         [](const CopyStep &step) { return step.kind == CopyStep::Kind::Link; });
        m_report.addToTotals(qint64(plan.files.size()) + links, bytes);
    }
    CopyPipeline pipeline(std::move(plan.files));
    for (const CopyStep &step : plan.steps) {
        m_report.checkCancelled();
        switch (step.kind) {
        case CopyStep::Kind::File:
            try {
                pipeline.place(step.file, m_report, action());
            } catch (const Error &error) {
                throw TransferFailed{error.message()};
            }
            break;
        case CopyStep::Kind::Link:
            copyEntry(step.from, step.to, step.shown);
            break;
        case CopyStep::Kind::FolderFull: {
            const QByteArray path = nativePath(step.to);
            ::chmod(path.constData(), step.st.st_mode & 07777);
            const timespec times[2] = {step.st.st_atim, step.st.st_mtim};
            ::utimensat(AT_FDCWD, path.constData(), times, 0);
            break;
        }
        }
    }
}

void FolderTransfer::copyEntry(const QString &source, const QString &target, const QString &shown) {
    if (QFileInfo(source).isSymLink()) {
        m_report.beginFile(source, shown, 0, action());
        std::string content(PATH_MAX, '\0');
        const ssize_t n = ::readlink(nativePath(source).constData(), content.data(), content.size());
        if (n < 0 || ::symlink(std::string(content.data(), size_t(n)).c_str(), nativePath(target).constData()) != 0) {
            const QString message =
                OSError::fromErrno(QStringLiteral("No se puede copiar el enlace \"%1\"").arg(source)).message();
            m_report.endFile(FileResult::Failed, message);
            throw TransferFailed{message};
        }
        m_report.endFile(FileResult::Done);
        return;
    }
    try {
        CopySource from(source);
        copyAtomically(from, target, Replace::Never, LookFirst::Yes, m_report, action(), shown);
    } catch (const Error &error) {
        throw TransferFailed{error.message()};
    }
}

void FolderTransfer::removeSources(const QString &source) {
    const QByteArray path = nativePath(source);
    if (kindOf(source) == Kind::Directory) {
        const QStringList names =
            QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names)
            removeSources(joined(source, name));
        if (::rmdir(path.constData()) == 0)
            return;
    } else if (::unlink(path.constData()) == 0) {
        return;
    }
    throw TransferFailed{
        OSError::fromErrno(QStringLiteral("Se copió \"%1\" pero no se puede quitar del origen").arg(source)).message()};
}

// The user's data folder, where the home trash lives.
QString dataHome() {
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    return QDir::isAbsolutePath(configured) ? QDir::cleanPath(configured)
                                            : QDir::homePath() + QStringLiteral("/.local/share");
}

// Creates `path` and its missing parents owner-only, as the desktop's base-directory rules ask.
bool makeOwnerOnlyPath(const QString &path) {
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    if (parent != path && !makeOwnerOnlyPath(parent))
        return false;
    return ::mkdir(nativePath(path).constData(), 0700) == 0 || errno == EEXIST;
}

// The home trash with its "files" and "info" folders, made when missing.
void ensureHomeTrash() {
    const QString trash = dataHome() + QStringLiteral("/Trash");
    makeOwnerOnlyPath(trash + QStringLiteral("/files"));
    makeOwnerOnlyPath(trash + QStringLiteral("/info"));
}

// Whether `trashed` lies in the "files" folder of a trash: the home trash, or a trash at the top of
// another file system (".Trash-<uid>" or ".Trash/<uid>").
bool isInATrash(const QString &trashed) {
    if (trashed.isEmpty())
        return false;
    const QDir files(QFileInfo(trashed).absolutePath());
    if (files.dirName() != u"files")
        return false;
    QDir trash = files;
    trash.cdUp();
    const QString uid = QString::number(::getuid());
    if (trash.canonicalPath() == QFileInfo(dataHome() + QStringLiteral("/Trash")).canonicalFilePath())
        return true;
    if (trash.dirName() == QStringLiteral(".Trash-") + uid)
        return true;
    QDir shared = trash;
    return trash.dirName() == uid && shared.cdUp() && shared.dirName() == u".Trash";
}

// Puts back a file the trash call placed somewhere that is no trash, with the entry it wrote.
void putBack(const QString &misplaced, const QString &original) {
    ::rename(nativePath(misplaced).constData(), nativePath(original).constData());
    const QFileInfo info(misplaced);
    QDir top(info.absolutePath());
    top.cdUp();
    QFile::remove(top.filePath(QStringLiteral("info/") + info.fileName() + QStringLiteral(".trashinfo")));
    top.rmdir(QStringLiteral("files"));
    top.rmdir(QStringLiteral("info"));
}

} // namespace

bool isWithin(const QString &path, const QString &folder) {
    if (path == folder)
        return true;
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : QString(folder + QLatin1Char('/')));
}

QStringList mergeFolderChoices() {
    return {QStringLiteral("Combinar"), QStringLiteral("Omitir"), QStringLiteral("Cancelar")};
}

QStringList replaceFileChoices() {
    return {QStringLiteral("Reemplazar"), QStringLiteral("Reemplazar todos"), QStringLiteral("Omitir"),
            QStringLiteral("Omitir todos"), QStringLiteral("Cancelar")};
}

FolderTransferResult transferFolder(const QString &sourceFolder, const QString &destinationDirectory,
                                    FolderTransferMode mode, JobReport &report) {
    return FolderTransfer(mode, report).run(sourceFolder, destinationDirectory);
}

void copyFileExclusive(CopySource &source, const QString &destination, JobReport &report) {
    copyAtomically(source, destination, Replace::Never, LookFirst::No, report, FileAction::Copy, destination);
}

void copyFileReplacing(CopySource &source, const QString &destination, JobReport &report) {
    copyAtomically(source, destination, Replace::Always, LookFirst::No, report, FileAction::Copy, destination);
}

void copyFileExclusive(const QString &source, const QString &destination, JobReport &report) {
    CopySource from(source);
    copyAtomically(from, destination, Replace::Never, LookFirst::Yes, report, FileAction::Copy, destination);
}

void copyFileReplacing(const QString &source, const QString &destination, JobReport &report) {
    CopySource from(source);
    copyAtomically(from, destination, Replace::Always, LookFirst::Yes, report, FileAction::Copy, destination);
}

bool isTemporaryCopyName(const QString &name) {
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.parcial-[A-Za-z0-9]{6}$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(name).hasMatch();
}

int removeLeftoverCopies(const QString &directory) {
    int removed = 0;
    const QStringList names =
        QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!isTemporaryCopyName(name))
            continue;
        const QString path = joined(directory, name);
        Descriptor held(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        // A copy whose writer still lives is locked; only what a gone process left can be taken.
        if (held.get() < 0 || ::flock(held.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        const bool gone = kindOf(path) == Kind::Directory ? QDir(path).removeRecursively()
                                                          : ::unlink(nativePath(path).constData()) == 0;
        removed += gone ? 1 : 0;
    }
    return removed;
}

TemporaryFolder::TemporaryFolder(const QString &finalPath)
    : m_finalPath(finalPath) {
    removeLeftoversOnce(QFileInfo(finalPath).path());
    QByteArray path = temporaryTemplate(finalPath);
    if (!::mkdtemp(path.data()))
        throw OSError::fromErrno(QStringLiteral("No se puede crear la carpeta \"%1\"").arg(finalPath));
    m_path = QFile::decodeName(path);
    m_lock = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_lock >= 0)
        ::flock(m_lock, LOCK_EX);
}

TemporaryFolder::~TemporaryFolder() {
    if (m_path != m_finalPath)
        QDir(m_path).removeRecursively();
    if (m_lock >= 0)
        ::close(m_lock);
}

void TemporaryFolder::commit() {
    if (!renameNoReplace(nativePath(m_path), nativePath(m_finalPath)))
        throw OSError::fromErrno(QStringLiteral("No se puede dar su nombre a la carpeta \"%1\"").arg(m_finalPath));
    m_path = m_finalPath;
}

EntryLookup lookUpIgnoringCase(const QString &directory, const QString &name) {
    // A folder whose names are known and unchanged answers from them; another is read only when the
    // name does not exist as written.
    FolderNames &names = FolderNames::instance();
    if (std::optional<EntryLookup> known = names.known(directory, name))
        return *known;
    if (kindOf(joined(directory, name)) != Kind::Missing)
        return {true, name};
    return names.read(directory, name);
}

std::optional<QString> existingEntryIgnoringCase(const QString &directory, const QString &name) {
    return lookUpIgnoringCase(directory, name).entry;
}

QString entryIgnoringCase(const QString &directory, const QString &name) {
    return existingEntryIgnoringCase(directory, name).value_or(name);
}

QString childPathIgnoringCase(const QString &directory, const QString &name) {
    return joined(directory, entryIgnoringCase(directory, name));
}

QString makePathIgnoringCase(const QString &base, const QStringList &components) {
    // One look per component that exists as written, which is the usual case: a classification
    // asks for the same two folders for every file.
    QString path = base;
    bool knownFolder = false; // the last component is a folder (no link to one)
    for (const QString &component : components) {
        const QString written = joined(path, component);
        struct stat st {};
        if (::lstat(nativePath(written).constData(), &st) == 0) {
            path = written;
            knownFolder = S_ISDIR(st.st_mode);
            continue;
        }
        path = childPathIgnoringCase(path, component);
        knownFolder = false;
        if (kindOf(path) == Kind::Missing) {
            if (!QDir().mkpath(path))
                return {};
            knownFolder = true;
        }
    }
    return knownFolder || QFileInfo(path).isDir() ? path : QString();
}

void moveToTrash(const QString &path, JobReport &report) {
    const qint64 size = QFileInfo(path).size();
    ensureHomeTrash();
    QString trashed;
    const bool moved = QFile::moveToTrash(path, &trashed);
    if (moved && isInATrash(trashed)) {
        report.beginFile(path, trashed, size, FileAction::Trash);
        report.endFile(FileResult::Done);
        return;
    }
    if (moved)
        putBack(trashed, path);
    const OSError error(moved ? QStringLiteral("No se puede enviar \"%1\" a la papelera: el sistema lo dejó en \"%2\", "
                                               "que no es una papelera; se devolvió a su lugar.")
                                    .arg(path, trashed)
                              : QStringLiteral("No se puede enviar \"%1\" a la papelera.").arg(path),
                        moved ? EXDEV : EIO);
    report.beginFile(path, {}, size, FileAction::Trash);
    report.endFile(FileResult::Failed, error.message());
    throw error;
}

int trashFilesBelow(const QString &folder, JobReport &report) {
    int failures = 0;
    QDirIterator entries(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    QStringList files;
    while (entries.hasNext())
        files.append(entries.next());
    for (const QString &file : std::as_const(files)) {
        // A read-only file goes too, as the folder's permissions decide whether it may go.
        try {
            moveToTrash(file, report);
        } catch (const Error &) {
            ++failures;
        }
    }
    return failures;
}

} // namespace quenza
