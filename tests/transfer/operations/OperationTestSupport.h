#pragma once

#include "platform/Job.h"
#include "transfer/OperationSinks.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <ostream>
#include <utility>

namespace quenza::test {

// A memo that keeps its lines.
class RecordingLog final : public transfer::LogSink {
public:
    void clear() override { lines.clear(); }
    void append(const QString &line) override { lines.append(line); }

    QStringList lines;
};

// A job report that keeps what an operation told it: the totals, and each file as
// "<result> <source> -> <target>" in the order they ended (files sent to the trash apart, as the
// job counts them apart); memo lines pass straight through.
class RecordingReport final : public JobReport {
public:
    void addToTotals(qint64 count, qint64 bytes) override {
        filesTotal += count;
        bytesTotal += std::max<qint64>(bytes, 0);
    }
    void beginFile(const QString &source, const QString &target, qint64, FileAction) override {
        m_current = source + QStringLiteral(" -> ") + target;
        m_inFile = true;
    }
    void addBytes(qint64 bytes) override {
        bytesDone += bytes;
        m_currentBytes += bytes;
        ++byteReports;
    }
    // As a job, an end without a beginning is ignored.
    void endFile(FileResult result, const QString & = {}, const QByteArray & = {}) override {
        if (std::exchange(m_inFile, false))
            files.append(entry(result, m_current));
        m_currentBytes = 0;
    }
    void recordFinished(const FinishedFile &file) override {
        const QString line = entry(file.result, file.source + QStringLiteral(" -> ") + file.target);
        if (file.action == FileAction::Trash) {
            trashed.append(line);
            return;
        }
        files.append(line);
        if (file.result == FileResult::Done)
            bytesDone += file.size;
    }
    void restartFile() override {
        bytesDone -= std::exchange(m_currentBytes, 0);
        ++restarts;
    }
    LogSink &buffered(LogSink &memo) override { return memo; }
    void checkCancelled() override {}

    qint64 filesTotal = 0;
    qint64 bytesTotal = 0;
    qint64 bytesDone = 0;
    int byteReports = 0; // calls of addBytes
    int restarts = 0;    // calls of restartFile
    QStringList files;
    QStringList trashed;

private:
    static QString entry(FileResult result, const QString &paths) {
        static const char *const names[] = {"HECHO", "OMITIDO", "FALLO", "CANCELADO"};
        return QString::fromLatin1(names[int(result)]) + QLatin1Char(' ') + paths;
    }

    QString m_current;
    qint64 m_currentBytes = 0;
    bool m_inFile = false;
};

// Writes `content` to `path`, creating missing folders.
void writeFile(const QString &path, const QByteArray &content = QByteArrayLiteral("x"));
QByteArray readFile(const QString &path);
// Every file below `root`, as paths relative to it, sorted.
QStringList filesBelow(const QString &root);
// The names of the files in the user's trash.
QStringList trashedNames();
// Sets a file's modification time.
void setModified(const QString &path, const QDateTime &when);

} // namespace quenza::test

// Readable texts in test failures.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
