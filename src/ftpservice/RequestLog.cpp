/*
 * Formats log entries as single lines and writes them to one C stream. write builds the fields and
 * note takes a ready message; both end in writeLine, which adds the UTC time and holds the mutex
 * while writing.
 */
#include "ftpservice/RequestLog.h"

#include "ftpservice/CommandText.h"

#include "platform/Errors.h"

#include <QDateTime>
#include <QFile>

namespace quenza::ftpservice {

RequestLog::RequestLog()
    : m_file(stderr)
    , m_ownsFile(false) {}

RequestLog::RequestLog(const QString &filePath)
    : m_file(std::fopen(QFile::encodeName(filePath).constData(), "a"))
    , m_ownsFile(true) {
    // Throwing from the constructor means the destructor does not run, so fclose is not called
    // with null.
    if (!m_file)
        throw OSError::fromErrno(QStringLiteral("Cannot open the log file %1").arg(filePath));
}

RequestLog::~RequestLog() {
    if (m_ownsFile)
        std::fclose(m_file);
}

void RequestLog::write(const Entry &entry) {
    // Quoted fields keep blanks in paths and reasons from reading as separators.
    const auto quoted = [](QString text) -> QString {
        // Backslashes are doubled first; in the other order, the backslash added before a quote
        // would be doubled too.
        text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        return u'"' + withVisibleControls(text) + u'"';
    };
    writeLine(entry.operation + QStringLiteral(" account=") + quoted(entry.account) + QStringLiteral(" path=") +
              quoted(entry.path) + QStringLiteral(" outcome=") + quoted(entry.outcome) + QStringLiteral(" bytes=") +
              QString::number(entry.bytes) + QStringLiteral(" ms=") + QString::number(entry.duration.count()) +
              (entry.offset > 0 ? QStringLiteral(" offset=") + QString::number(entry.offset) : QString()));
}

void RequestLog::note(const QString &message) {
    writeLine(message);
}

void RequestLog::writeLine(const QString &line) {
    const QByteArray text =
        (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8();
    // Covers the write and the flush together, so lines from different threads do not mix.
    std::lock_guard lock(m_mutex);
    std::fwrite(text.constData(), 1, std::size_t(text.size()), m_file);
    std::fflush(m_file);
}

} // namespace quenza::ftpservice
