#pragma once

#include <QString>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace quenza::ftpservice {

// One line per answered request: time, operation, account (never the password), remote path,
// outcome, bytes, duration and, for a resumed download, the offset it started from. Writes to standard error or appends
// to a file; safe from any thread.
class RequestLog final {
public:
    struct Entry {
        QString operation;
        QString account; // FtpAccount::displayName()
        QString path;
        QString outcome; // "0", an outcome code, or "fault: reason"
        qint64 bytes = 0;
        qint64 offset = 0; // where a resumed download started
        std::chrono::milliseconds duration{0};
    };

    // Logs to standard error.
    RequestLog();
    // Appends to the file; throws quenza::OSError when it cannot be opened.
    explicit RequestLog(const QString &filePath);
    ~RequestLog();
    RequestLog(const RequestLog &) = delete;
    RequestLog &operator=(const RequestLog &) = delete;

    void write(const Entry &entry);
    // A free-form line (start, stop).
    void note(const QString &message);

private:
    void writeLine(const QString &line);

    std::mutex m_mutex;
    std::FILE *m_file;
    bool m_ownsFile;
};

} // namespace quenza::ftpservice
