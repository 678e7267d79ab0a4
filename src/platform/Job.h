#pragma once

#include "platform/LogSink.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quenza {

class JobJournal;

// A snapshot of a job's figures: the window shows it, the command line prints it.
struct JobProgress {
    QString operation;
    QString currentFile;
    QString activity; // what the job does while it works on no file ("Listando /NORTE")
    qint64 filesDone = 0;
    qint64 filesTotal = -1; // -1: not known yet
    qint64 bytesDone = 0;
    qint64 bytesTotal = -1; // -1: not known yet
    qint64 failures = 0;
    qint64 bytesPerSecond = 0; // smoothed; 0 when stalled
    std::optional<std::chrono::seconds> timeLeft;

    friend bool operator==(const JobProgress &, const JobProgress &) = default;
};

enum class FileResult { Done, Skipped, Failed, Cancelled };
enum class JobOutcome { Done, Cancelled, Failed };
// What is done to a file, for the journal.
enum class FileAction { Copy, Move, Download, Upload, Trash };

// A file whose work was over before the job heard of it.
struct FinishedFile {
    QString source{};
    QString target{}; // empty when nothing was written
    qint64 size = 0;
    FileAction action = FileAction::Copy;
    FileResult result = FileResult::Done;
    QString reason{};
};

// Raised by checkCancelled() once the job is cancelled; only Job::run catches it. It is no
// std::exception, so an operation's handlers of ordinary errors let it through.
struct JobCancelled {};

// All that an operation sees of the job it runs in: no QObject, no widget.
class JobReport {
public:
    virtual ~JobReport() = default;

    // More work became known: `files` files of `bytes` bytes in all (-1: sizes not known).
    virtual void addToTotals(qint64 files, qint64 bytes) = 0;
    // Work on one file starts; `target` is empty when the file is only looked at; `size` is -1
    // when not known.
    virtual void beginFile(const QString &source, const QString &target, qint64 size,
                           FileAction action = FileAction::Copy) = 0;
    // Bytes of the current file written; also a cancel point.
    virtual void addBytes(qint64 bytes) = 0;
    // The current file is finished; `sha256` is the raw digest of what was written.
    virtual void endFile(FileResult result, const QString &reason = {}, const QByteArray &sha256 = {}) = 0;
    // A file already finished when the job hears of it (the files of a folder moved by one rename, a
    // file sent to the trash): journalled at once, with no cancel point, so a cancel arriving now
    // never lists work already done as not done. It counts among the job's files and bytes, except
    // a file sent to the trash: that is a side effect of the work, journalled only (a failure to
    // send one still counts as an error).
    virtual void recordFinished(const FinishedFile &file) = 0;
    // The current file starts over from its first byte (a download the server would not resume):
    // the bytes reported for it so far are no longer done. It stays the current file and counts
    // once, when it ends.
    virtual void restartFile() = 0;
    // The same memo, its lines passed on at the job's rate, in order.
    virtual LogSink &buffered(LogSink &memo) = 0;
    // Raises JobCancelled once the job is cancelled.
    virtual void checkCancelled() = 0;
    // What the job does before its next file ("Listando /NORTE"), shown until that file begins;
    // also a cancel point. Reports that show no activity ignore it.
    virtual void setActivity(const QString &activity) {
        Q_UNUSED(activity);
        checkCancelled();
    }
};

// A report that goes nowhere, for callers outside any job.
JobReport &noJobReport();

// One run of one operation on the user-interface thread: its figures, the rate at which they are
// shown, speed and time left, its cancel flag and its journal lines. Views connect to its signals;
// `pump` (the window processes its events there, so a click on Cancel gets through) is called at
// the same bounded rate.
class Job final : public QObject, public JobReport {
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static Clock steadyClock();
    static constexpr std::chrono::milliseconds reportInterval{50};
    static constexpr std::chrono::seconds stalledAfter{5};

    // `journal` may be null: nothing is journalled then.
    Job(QString operation, JobJournal *journal, std::function<void()> pump = {}, Clock clock = steadyClock(),
        QObject *parent = nullptr);
    ~Job() override;

    // Runs `work`, then passes on every buffered line and reports the end. JobCancelled and every
    // error become the outcome; the error itself stays available to rethrowFailure().
    JobOutcome run(const std::function<void(JobReport &)> &work);
    JobProgress progress() const { return m_progress; }
    // The totals of the run: files, bytes, failures and time, and what was left undone.
    QString closingLine() const;
    // The error that ended a failed run, raised again; nothing for other outcomes.
    void rethrowFailure() const;
    bool isRunning() const { return m_running; }

    void addToTotals(qint64 files, qint64 bytes) override;
    void beginFile(const QString &source, const QString &target, qint64 size, FileAction action) override;
    void addBytes(qint64 bytes) override;
    void endFile(FileResult result, const QString &reason, const QByteArray &sha256) override;
    void recordFinished(const FinishedFile &file) override;
    void restartFile() override;
    LogSink &buffered(LogSink &memo) override;
    void checkCancelled() override;
    void setActivity(const QString &activity) override;

public Q_SLOTS:
    // Sets a flag; the work stops at its next cancel point.
    void cancel();

Q_SIGNALS:
    // At most every reportInterval by the job's clock, and once at the end.
    void progressChanged(const quenza::JobProgress &progress);
    void finished(quenza::JobOutcome outcome, const QString &closingLine);

private:
    class BufferedLog;
    struct PendingLine {
        LogSink *memo;
        bool clear;
        QString text;
    };
    friend class BufferedLog;

    void queue(LogSink &memo, bool clear, const QString &text);
    void report(bool force);
    void updateSpeed(std::chrono::steady_clock::time_point now);
    void flushLines();
    void journal(const FinishedFile &file, qint64 bytes, const QByteArray &sha256);

    QString m_operation;
    JobJournal *m_journal;
    std::function<void()> m_pump;
    Clock m_clock;

    JobProgress m_progress;
    bool m_running = false;
    bool m_cancelRequested = false;
    bool m_inFile = false;
    bool m_reporting = false;
    JobOutcome m_outcome = JobOutcome::Done;
    std::exception_ptr m_failure;
    QString m_failureMessage;
    std::optional<QString> m_journalError;

    // The file in flight.
    QString m_source;
    QString m_target;
    qint64 m_fileSize = 0;
    qint64 m_fileBytes = 0;
    FileAction m_action = FileAction::Copy;
    qint64 m_skipped = 0;

    // Bytes really moved, which the speed is measured on (a skipped file adds to bytesDone only).
    qint64 m_transferred = 0;
    qint64 m_sampledBytes = 0;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_lastReport;
    std::chrono::steady_clock::time_point m_lastGrowth;
    std::chrono::steady_clock::time_point m_ended;
    bool m_reportedOnce = false;

    std::map<LogSink *, std::unique_ptr<BufferedLog>> m_buffers;
    std::vector<PendingLine> m_lines;
};

} // namespace quenza
