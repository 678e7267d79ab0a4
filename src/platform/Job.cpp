/*
 * Runs a piece of work that reports its progress, and turns its end into an outcome, a closing
 * line and a finished signal. The work calls back through JobReport: files are opened, fed with
 * bytes and closed, which updates the figures and writes the journal. Log lines are queued and
 * leave with the throttled progress reports, so views see both together. Cancelling only sets a
 * flag; the work stops when one of its calls checks it and throws, and run() catches that.
 */
#include "platform/Job.h"

#include "platform/Errors.h"
#include "platform/JobJournal.h"

#include <QLocale>

#include <iterator>
#include <utility>

namespace quenza {

namespace {

// Lets work run without a job: nothing is counted, memos are written to directly, and
// checkCancelled() never throws.
class NoJobReport final : public JobReport {
public:
    void addToTotals(qint64, qint64) override {}
    void beginFile(const QString &, const QString &, qint64, FileAction) override {}
    void addBytes(qint64) override {}
    void endFile(FileResult, const QString &, const QByteArray &) override {}
    void recordFinished(const FinishedFile &) override {}
    void restartFile() override {}
    LogSink &buffered(LogSink &memo) override { return memo; }
    void checkCancelled() override {}
};

QString actionText(FileAction action) {
    switch (action) {
    case FileAction::Copy:
        return QStringLiteral("copia");
    case FileAction::Move:
        return QStringLiteral("movimiento");
    case FileAction::Download:
        return QStringLiteral("descarga");
    case FileAction::Upload:
        return QStringLiteral("subida");
    case FileAction::Trash:
        return QStringLiteral("papelera");
    }
    return {};
}

QString resultText(FileResult result) {
    switch (result) {
    case FileResult::Done:
        return QStringLiteral("HECHO");
    case FileResult::Skipped:
        return QStringLiteral("OMITIDO");
    case FileResult::Failed:
        return QStringLiteral("FALLO");
    case FileResult::Cancelled:
        return QStringLiteral("CANCELADO");
    }
    return {};
}

QString sizeText(qint64 bytes) {
    // The traditional format counts in powers of 1024, here with one decimal.
    return QLocale(QLocale::Spanish, QLocale::Spain).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString durationText(std::chrono::steady_clock::duration elapsed) {
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    // Hours are not padded or wrapped into days: 3725 seconds gives 1:02:05.
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

JobReport &noJobReport() {
    static NoJobReport report;
    return report;
}

// A memo seen through the job: its lines wait in the job's queue, in the order of every memo's
// lines, until the next report.
class Job::BufferedLog final : public LogSink {
public:
    BufferedLog(Job &job, LogSink &memo)
        : m_job(job)
        , m_memo(memo) {}
    // Clearing is queued like a line, so that it keeps its place among the lines before and after
    // it.
    void clear() override { m_job.queue(m_memo, true, {}); }
    void append(const QString &line) override { m_job.queue(m_memo, false, line); }
    const Job &job() const { return m_job; }

private:
    Job &m_job;
    LogSink &m_memo;
};

Job::Clock Job::steadyClock() {
    return &std::chrono::steady_clock::now;
}

Job::Job(QString operation, JobJournal *journal, std::function<void()> pump, Clock clock, QObject *parent)
    : QObject(parent)
    , m_operation(std::move(operation))
    , m_journal(journal)
    , m_pump(std::move(pump))
    , m_clock(std::move(clock)) {
    m_progress.operation = m_operation;
}

// Defined here because the buffers own BufferedLog objects, whose full type is known only in this
// file.
Job::~Job() = default;

JobOutcome Job::run(const std::function<void(JobReport &)> &work) {
    m_running = true;
    m_started = m_lastGrowth = m_lastReport = m_clock();
    m_outcome = JobOutcome::Done;
    try {
        work(*this);
    } catch (const JobCancelled &) {
        m_outcome = JobOutcome::Cancelled;
    } catch (const std::exception &error) {
        m_outcome = JobOutcome::Failed;
        m_failure = std::current_exception();
        m_failureMessage = messageOf(error);
    }
    // An exception can leave a file open. Closing it here gives it a journal entry and settles its
    // bytes before the final figures are made.
    if (m_inFile)
        endFile(m_outcome == JobOutcome::Cancelled ? FileResult::Cancelled : FileResult::Failed,
                m_outcome == JobOutcome::Cancelled ? QStringLiteral("Cancelado por el usuario") : m_failureMessage, {});
    m_ended = m_clock();
    // Cleared before the last report, so that report() neither recomputes the speed reset below
    // nor runs the pump again.
    m_running = false;
    m_progress.bytesPerSecond = 0;
    m_progress.timeLeft.reset();
    // Forced past the interval, so that the waiting log lines and the final figures go out before
    // finished is emitted.
    report(true);
    Q_EMIT finished(m_outcome, closingLine());
    return m_outcome;
}

QString Job::closingLine() const {
    const JobProgress &p = m_progress;
    const QString files = p.filesTotal > p.filesDone
                              ? QStringLiteral("%1 de %2 archivos").arg(p.filesDone).arg(p.filesTotal)
                              : QStringLiteral("%1 archivos").arg(p.filesDone);
    QString figures = QStringLiteral("%1, %2, %3 con errores").arg(files, sizeText(p.bytesDone)).arg(p.failures);
    if (m_skipped > 0)
        figures += QStringLiteral(", %1 omitidos").arg(m_skipped);
    figures += QStringLiteral(", en ") + durationText(m_ended - m_started);
    QString line;
    switch (m_outcome) {
    case JobOutcome::Done:
        // Passing both texts in one arg() call replaces them in one pass, so a percent sign within
        // them is not taken for a placeholder.
        line = QStringLiteral("%1 terminado: %2.").arg(m_operation, figures);
        break;
    case JobOutcome::Cancelled: {
        line = QStringLiteral("%1 cancelado por el usuario: hechos %2.").arg(m_operation, figures);
        if (p.filesTotal > p.filesDone)
            line += QStringLiteral(" Sin hacer: %1 archivos.").arg(p.filesTotal - p.filesDone);
        // Still set only when the last file was cancelled, as endFile() clears it for the other
        // results.
        if (!p.currentFile.isEmpty())
            line += QStringLiteral(" Se abandonó \"%1\" sin dejar copia parcial.").arg(p.currentFile);
        break;
    }
    case JobOutcome::Failed:
        line = QStringLiteral("%1 terminó con error: hechos %2. %3").arg(m_operation, figures, m_failureMessage);
        break;
    }
    if (m_journalError)
        line += QStringLiteral(" El diario de transferencias no está completo: ") + *m_journalError;
    return line;
}

void Job::rethrowFailure() const {
    // run() keeps the error instead of letting it out; a caller that wants the original exception
    // calls this afterwards. A cancellation stores none.
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void Job::addToTotals(qint64 files, qint64 bytes) {
    // A negative total counts as zero before adding: -1 plus 5 files gives 5. A negative byte
    // count leaves the byte total as it was.
    m_progress.filesTotal = std::max<qint64>(m_progress.filesTotal, 0) + files;
    if (bytes >= 0)
        m_progress.bytesTotal = std::max<qint64>(m_progress.bytesTotal, 0) + bytes;
    report(false);
}

void Job::beginFile(const QString &source, const QString &target, qint64 size, FileAction action) {
    // Checked before any state changes, so a cancelled job does not open another file.
    checkCancelled();
    // A file left open was not seen to the end: it never counts as done.
    if (m_inFile)
        endFile(FileResult::Failed, QStringLiteral("sin terminar"), {});
    m_inFile = true;
    m_source = source;
    m_target = target;
    m_fileSize = size;
    m_fileBytes = 0;
    m_action = action;
    m_progress.currentFile = source;
    m_progress.activity.clear();
    report(false);
}

void Job::setActivity(const QString &activity) {
    checkCancelled();
    m_progress.activity = activity;
    report(false);
}

void Job::addBytes(qint64 bytes) {
    m_fileBytes += bytes;
    // Unlike bytesDone, this count is never taken back, so restarts and abandoned files do not
    // disturb the speed measure.
    m_transferred += bytes;
    m_progress.bytesDone += bytes;
    report(false);
    // Comes after the report, whose pump may have let a cancel through, and after counting, so
    // that endFile() takes back exactly what was added.
    checkCancelled();
}

void Job::endFile(FileResult result, const QString &reason, const QByteArray &sha256) {
    if (!m_inFile)
        return;
    // Cleared at once, so that a second endFile() for the same file does nothing.
    m_inFile = false;
    journal({m_source, m_target, m_fileSize, m_action, result, reason}, result == FileResult::Done ? m_fileBytes : 0,
            sha256);
    if (result == FileResult::Cancelled) {
        // The abandoned file's bytes are not done: its partial copy is gone.
        m_progress.bytesDone -= m_fileBytes;
        // Returns before the file is counted, so it stays among those not done, and before
        // currentFile is cleared, as closingLine() names it.
        return;
    }
    // A file that ends short of its size still counts whole, so the figures reach their totals.
    if (m_fileSize > m_fileBytes)
        m_progress.bytesDone += m_fileSize - m_fileBytes;
    ++m_progress.filesDone;
    if (result == FileResult::Failed)
        ++m_progress.failures;
    else if (result == FileResult::Skipped)
        ++m_skipped;
    m_progress.currentFile.clear();
    report(false);
}

// Takes a file that never went through beginFile(). A trashed one is journaled with zero bytes and
// can only raise the failures. The bytes stay out of m_transferred, so they do not affect the
// speed.
void Job::recordFinished(const FinishedFile &file) {
    const bool trashed = file.action == FileAction::Trash;
    journal(file, file.result == FileResult::Done && !trashed ? file.size : 0, {});
    if (file.result == FileResult::Failed)
        ++m_progress.failures;
    if (!trashed) {
        ++m_progress.filesDone;
        m_progress.bytesDone += std::max<qint64>(file.size, 0);
        if (file.result == FileResult::Skipped)
            ++m_skipped;
    }
    report(false);
}

void Job::restartFile() {
    if (!m_inFile)
        return;
    m_progress.bytesDone -= m_fileBytes;
    m_fileBytes = 0;
    report(false);
}

LogSink &Job::buffered(LogSink &memo) {
    // A memo already seen through this job stays as it is: wrapping it twice would let its lines
    // pass the others'.
    if (const auto *own = dynamic_cast<BufferedLog *>(&memo); own && &own->job() == this)
        return memo;
    // Keyed by the memo's address, so each memo has one wrapper, which the job owns; the returned
    // reference must not outlive the job.
    std::unique_ptr<BufferedLog> &log = m_buffers[&memo];
    if (!log)
        log = std::make_unique<BufferedLog>(*this, memo);
    return *log;
}

void Job::checkCancelled() {
    if (m_cancelRequested)
        throw JobCancelled{};
}

void Job::cancel() {
    // Takes effect at the next checkCancelled(), which beginFile(), setActivity() and addBytes()
    // call.
    m_cancelRequested = true;
}

void Job::queue(LogSink &memo, bool clear, const QString &text) {
    // Only the memo's address is kept, so the memo must live until the lines are flushed.
    m_lines.push_back({&memo, clear, text});
    report(false);
}

void Job::report(bool force) {
    // A view's slot or the pump may log again; that waits for the next report.
    if (m_reporting)
        return;
    const auto now = m_clock();
    // The first report goes out whatever the interval. Forcing skips the interval but not the
    // guard above.
    if (!force && m_reportedOnce && now - m_lastReport < reportInterval)
        return;
    m_reporting = true;
    m_reportedOnce = true;
    m_lastReport = now;
    if (m_running)
        updateSpeed(now);
    // Lines go out before the signal, so a view handling the progress finds the memos up to date.
    flushLines();
    Q_EMIT progressChanged(m_progress);
    if (m_pump && m_running)
        m_pump();
    m_reporting = false;
}

void Job::updateSpeed(std::chrono::steady_clock::time_point now) {
    using namespace std::chrono;
    if (m_transferred > m_sampledBytes) {
        // Measured since the last growth, not the last report. If no time has passed, the sample
        // stays untouched and its bytes count in the next measure.
        const double seconds = duration<double>(now - m_lastGrowth).count();
        if (seconds > 0) {
            const auto measured = qint64(double(m_transferred - m_sampledBytes) / seconds);
            // A short memory: a quarter of each new measure.
            m_progress.bytesPerSecond =
                m_progress.bytesPerSecond == 0 ? measured : (3 * m_progress.bytesPerSecond + measured) / 4;
            m_sampledBytes = m_transferred;
            m_lastGrowth = now;
        }
    } else if (now - m_lastGrowth >= stalledAfter) {
        m_progress.bytesPerSecond = 0;
    }
    if (m_progress.bytesPerSecond > 0 && m_progress.bytesTotal >= 0) {
        const qint64 left = std::max<qint64>(m_progress.bytesTotal - m_progress.bytesDone, 0);
        // Rounds up, so that a remainder still shows a second: 1001 bytes at 500 per second give
        // 3. Without a speed or a known total there is no estimate.
        m_progress.timeLeft = seconds((left + m_progress.bytesPerSecond - 1) / m_progress.bytesPerSecond);
    } else {
        m_progress.timeLeft.reset();
    }
}

void Job::flushLines() {
    // Taken out first: a memo's own signals may lead to more lines.
    const std::vector<PendingLine> lines = std::exchange(m_lines, {});
    // Each run of lines for one memo goes in one step; the order across memos stays as queued.
    QStringList run;
    for (auto line = lines.cbegin(); line != lines.cend(); ++line) {
        if (line->clear) {
            line->memo->clear();
            continue;
        }
        run.append(line->text);
        const auto next = std::next(line);
        // A run ends at the end of the queue, at a clear or at another memo. Lines A1, A2, B1, A3
        // become A1 and A2 together, then B1, then A3.
        if (next == lines.cend() || next->clear || next->memo != line->memo) {
            line->memo->appendAll(run);
            run.clear();
        }
    }
}

void Job::journal(const FinishedFile &file, qint64 bytes, const QByteArray &sha256) {
    if (!m_journal)
        return;
    JournalEntry entry;
    entry.operation = m_operation;
    entry.action = actionText(file.action);
    entry.source = file.source;
    entry.destination = file.target;
    entry.bytes = bytes;
    entry.sha256 = sha256;
    entry.result = resultText(file.result);
    entry.reason = file.reason;
    // A journal error does not stop the job. The first one is kept and closingLine() adds it to
    // the result.
    if (std::optional<QString> error = m_journal->record(entry); error && !m_journalError)
        m_journalError = error;
}

} // namespace quenza
