/*
 * Drives Job through the JobReport it hands to the work, and compares what comes out: progress
 * signals, final figures, journal lines and the closing line. Each table row supplies the work, an
 * optional cancel condition and the expected results, and a single test body runs them all. A
 * hand-moved clock decides when reports fall due, while the pump callback looks at the latest
 * report and may cancel. Separate tests cover buffered log lines and the error kept after a failed
 * run.
 */
#include "platform/Errors.h"
#include "platform/Job.h"
#include "platform/JobJournal.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quenza {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand, so no figure depends on how fast the machine is.
struct SteppedClock {
    // Starts at the clock's epoch; only differences between readings matter.
    std::chrono::steady_clock::time_point now{};
    void step(std::chrono::milliseconds by) { now += by; }
};

// Several sinks write to one shared list, each line prefixed with the sink's name, so the order
// between sinks can be checked and not just the order within each.
class RecordingLog final : public LogSink {
public:
    explicit RecordingLog(QString name, QStringList &into)
        : m_name(std::move(name))
        , m_into(into) {}
    void clear() override { m_into.append(m_name + QStringLiteral(":clear")); }
    void append(const QString &line) override { m_into.append(m_name + QLatin1Char(':') + line); }

private:
    QString m_name;
    // Held by reference: the list must outlive the sink.
    QStringList &m_into;
};

// What a row does inside the job, with the clock, and the job itself for cancels from the pump.
struct Context {
    JobReport &report;
    SteppedClock &clock;
};

// One case of the table: the work to run, when to cancel, and what must be left at the end.
struct JobRow {
    const char *name;
    std::function<void(Context &)> work;
    // Called from the pump with the last progress; returns true to cancel, as a click would.
    std::function<bool(const JobProgress &)> cancelWhen;
    // What run() must return.
    JobOutcome outcome;
    QStringList journalResults; // result column of each journal line, in order
    // Files that ended, failed ones included; a cancelled file is not counted.
    qint64 filesDone;
    // -1 when the work never announced a total.
    qint64 filesTotal;
    // A failed file counts with its whole size, even if fewer bytes arrived; a cancelled one adds
    // nothing.
    qint64 bytesDone;
    // Can include errors of entries that are not counted as files, such as a failed move to the
    // trash.
    qint64 failures;
    // Leaves out the final report, which the test checks by itself. An empty list skips this
    // comparison.
    std::vector<JobProgress> expectedReports; // compared field by field where non-empty
    const char *closingContains;
};

// For rows that need a sink to trigger reports but do not look at the lines.
class IgnoredLog final : public LogSink {
public:
    void clear() override {}
    void append(const QString &) override {}
};

// The static object lives until the program ends, so the reference cannot outlast it, and each
// call gives the same sink.
LogSink &noJobLog() {
    static IgnoredLog log;
    return log;
}

// GoogleTest finds this by argument lookup and prints the row's name instead of the bytes of the
// structure.
void PrintTo(const JobRow &row, std::ostream *out) {
    *out << row.name;
}

// The clock moves before the bytes are added, so a report caused by a chunk already includes the
// time the chunk took. The division is whole, so size should be a multiple of chunks: 300 in 3
// gives 100 each.
void copyFile(Context &c, const QString &name, qint64 size, int chunks, std::chrono::milliseconds perChunk) {
    c.report.beginFile(name, QStringLiteral("/destino/") + name, size);
    for (int i = 0; i < chunks; ++i) {
        c.clock.step(perChunk);
        c.report.addBytes(size / chunks);
    }
    c.report.endFile(FileResult::Done, {}, QByteArray(32, 'h'));
}

// Builds an expected report. The failure count is not set and keeps its default, so this suits
// only reports made before any failure.
JobProgress figures(qint64 filesDone, qint64 filesTotal, qint64 bytesDone, qint64 bytesTotal, qint64 speed,
                    std::optional<std::chrono::seconds> left, QString current = {}) {
    JobProgress p;
    p.operation = QStringLiteral("Prueba");
    p.currentFile = std::move(current);
    p.filesDone = filesDone;
    p.filesTotal = filesTotal;
    p.bytesDone = bytesDone;
    p.bytesTotal = bytesTotal;
    p.bytesPerSecond = speed;
    p.timeLeft = left;
    return p;
}

// GoogleTest builds a new fixture for each row, so every row gets its own folder and starts with
// no journal.
class JobTable : public testing::TestWithParam<JobRow> {
protected:
    QTemporaryDir m_dir;
};

TEST_P(JobTable, ReportsJournalsAndEndsAsExpected) {
    const JobRow &row = GetParam();
    SteppedClock clock;
    JobJournal journal(m_dir.path(), [] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); });
    // The pump has to be passed to the constructor, before the job it cancels has an address; this
    // pointer closes the circle and is set before run().
    Job *current = nullptr;
    JobProgress last;
    std::vector<JobProgress> reports;
    Job job(
        QStringLiteral("Prueba"), &journal,
        [&] {
            if (row.cancelWhen && row.cancelWhen(last))
                current->cancel();
        },
        [&] { return clock.now; });
    current = &job;
    // Connected without a receiver object, the lambda runs directly inside the emission, so the
    // pump finds the newest figures in "last".
    QObject::connect(&job, &Job::progressChanged, [&](const JobProgress &p) {
        last = p;
        reports.push_back(p);
    });
    QString closing;
    int finishedSignals = 0;
    QObject::connect(&job, &Job::finished, [&](JobOutcome, const QString &line) {
        // The text is kept for comparison with closingLine(), and the count shows that the end is
        // announced exactly once, however the job ended.
        closing = line;
        ++finishedSignals;
    });

    const JobOutcome outcome = job.run([&](JobReport &report) {
        Context context{report, clock};
        row.work(context);
    });

    EXPECT_EQ(outcome, row.outcome);
    EXPECT_EQ(finishedSignals, 1);
    const JobProgress end = job.progress();
    EXPECT_EQ(end.filesDone, row.filesDone);
    EXPECT_EQ(end.filesTotal, row.filesTotal);
    EXPECT_EQ(end.bytesDone, row.bytesDone);
    EXPECT_EQ(end.failures, row.failures);
    // The last report is the end's, with the final figures.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), end);
    if (!row.expectedReports.empty()) {
        // The final report was checked above and is not part of the row's list.
        reports.pop_back();
        EXPECT_EQ(reports, row.expectedReports);
    }
    EXPECT_EQ(closing, job.closingLine());
    EXPECT_TRUE(closing.contains(QString::fromUtf8(row.closingContains))) << closing.toStdString();

    QStringList results;
    QFile file(journal.fileFor(QDate(2024, 5, 6)));
    // A journal that does not open leaves the results empty, which fails any row expecting lines.
    if (file.open(QIODevice::ReadOnly)) {
        // The piece after the last line break is empty and is skipped. Column 7 holds the result;
        // value() gives an empty text if the line is too short.
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                results.append(QString::fromUtf8(line.split('\t').value(7)));
        }
    }
    EXPECT_EQ(results, row.journalResults);
}

// Three files of 300 bytes, 100 bytes every 20 ms: a report at most every 50 ms.
void threeFiles(Context &c) {
    // The totals are announced before the first file, which causes the report with zero bytes and
    // no current file.
    c.report.addToTotals(3, 900);
    for (const char *name : {"a", "b", "c"})
        copyFile(c, QString::fromLatin1(name), 300, 3, 20ms);
}

// In AllDone the reports fall at 0, 60, 120 and 180 ms. At 60 ms, 300 bytes make 5000 bytes/s, and
// the 600 left need 0.12 s, shown as 1 s. In CancelAfterFileTwo the third file is journalled as
// cancelled but stays out of the figures: 2 files and 600 bytes. With an unknown total, 50 bytes
// in 60 ms give 833 bytes/s and no time left.
INSTANTIATE_TEST_SUITE_P(
    Job, JobTable,
    testing::Values(
        JobRow{"AllDone",
               threeFiles,
               {},
               JobOutcome::Done,
               {QStringLiteral("HECHO"), QStringLiteral("HECHO"), QStringLiteral("HECHO")},
               3,
               3,
               900,
               0,
               // The first report comes at once; later ones once 50 ms have passed, so nine chunks
               // in 180 ms give three more. 5000 bytes/s, then smoothed; time left rounds up.
               {figures(0, 3, 0, 900, 0, std::nullopt),
                figures(0, 3, 300, 900, 5000, 1s, QStringLiteral("a")),
                figures(1, 3, 600, 900, 5000, 1s, QStringLiteral("b")),
                figures(2, 3, 900, 900, 5000, 0s, QStringLiteral("c"))},
               "Prueba terminado: 3 archivos, 900 bytes, 0 con errores, en 0:00:00."},
        JobRow{"CancelAfterFileTwo",
               threeFiles,
               [](const JobProgress &p) { return p.filesDone >= 2; },
               JobOutcome::Cancelled,
               {QStringLiteral("HECHO"), QStringLiteral("HECHO"), QStringLiteral("CANCELADO")},
               2,
               3,
               600,
               0,
               {},
               "Sin hacer: 1 archivos."},
        JobRow{"CancelInTheMiddleOfAFile",
               threeFiles,
               [](const JobProgress &p) { return p.currentFile == QStringLiteral("b"); },
               JobOutcome::Cancelled,
               {QStringLiteral("HECHO"), QStringLiteral("CANCELADO")},
               1,
               3,
               300,
               0,
               {},
               "Se abandonó \"b\" sin dejar copia parcial."},
        JobRow{"TotalUnknownHasNoTimeLeft",
               [](Context &c) { copyFile(c, QStringLiteral("a"), 100, 2, 60ms); },
               {},
               JobOutcome::Done,
               {QStringLiteral("HECHO")},
               1,
               -1,
               100,
               0,
               {figures(0, -1, 0, -1, 0, std::nullopt, QStringLiteral("a")),
                figures(0, -1, 50, -1, 833, std::nullopt, QStringLiteral("a")),
                figures(0, -1, 100, -1, 833, std::nullopt, QStringLiteral("a"))},
               "1 archivos, 100 bytes"},
        JobRow{"StalledAfterFiveSecondsWithoutBytes",
               [](Context &c) {
                   c.report.addToTotals(1, 200);
                   c.report.beginFile(QStringLiteral("a"), QStringLiteral("/b"), 200);
                   // 100 bytes in 100 ms give 1000 bytes/s; the other 100 would take 0.1 s,
                   // rounded up to 1 s.
                   c.clock.step(100ms);
                   c.report.addBytes(100);
                   // Now 4.9 s have passed since the last bytes, still under the five seconds, so
                   // the next report repeats the speed and the time left.
                   c.clock.step(4900ms);
                   c.report.checkCancelled();
                   c.report.buffered(noJobLog()).append(QStringLiteral("x"));
                   // 5.1 s without bytes: the speed drops to 0 and the time left disappears.
                   c.clock.step(200ms);
                   // Adding a log line is enough to bring out a report that is due, with no bytes
                   // arriving.
                   c.report.buffered(noJobLog()).append(QStringLiteral("y"));
                   // The failed file still counts as done with all its 200 bytes, so the figures
                   // reach their totals.
                   c.report.endFile(FileResult::Failed, QStringLiteral("corte"), {});
               },
               {},
               JobOutcome::Done,
               {QStringLiteral("FALLO")},
               1,
               1,
               200,
               1,
               {figures(0, 1, 0, 200, 0, std::nullopt),
                figures(0, 1, 100, 200, 1000, 1s, QStringLiteral("a")),
                figures(0, 1, 100, 200, 1000, 1s, QStringLiteral("a")),
                figures(0, 1, 100, 200, 0, std::nullopt, QStringLiteral("a"))},
               "1 con errores"},
        // Files finished elsewhere are journalled and counted, a trash only journalled (its failure
        // is still an error); a file started over counts its bytes once.
        JobRow{"RecordedFilesTrashAndARestart",
               [](Context &c) {
                   // Only "a" (100 bytes) and "b" (200) are announced; the two trash entries stay
                   // out of the totals as well as the counts.
                   c.report.addToTotals(2, 300);
                   // No result is given, and the journal shows it as done.
                   c.report.recordFinished({QStringLiteral("a"), QStringLiteral("/a"), 100, FileAction::Move});
                   c.report.recordFinished({QStringLiteral("/v"), QStringLiteral("/papelera/v"), 50, FileAction::Trash});
                   c.report.recordFinished({QStringLiteral("/w"), {}, 50, FileAction::Trash, FileResult::Failed,
                                            QStringLiteral("no")});
                   c.report.beginFile(QStringLiteral("b"), QStringLiteral("/b"), 200, FileAction::Download);
                   c.report.addBytes(150);
                   // Takes back the 150 bytes of the first try: the end figure is 100 + 200 = 300,
                   // not 450.
                   c.report.restartFile();
                   c.report.addBytes(200);
                   c.report.endFile(FileResult::Done, {}, {});
               },
               {},
               JobOutcome::Done,
               {QStringLiteral("HECHO"), QStringLiteral("HECHO"), QStringLiteral("FALLO"), QStringLiteral("HECHO")},
               2,
               2,
               300,
               1,
               {},
               "Prueba terminado: 2 archivos, 300 bytes, 1 con errores, en 0:00:00."},
        JobRow{"AnErrorEndsTheJobAndFailsTheFileInFlight",
               [](Context &c) {
                   // No totals were announced, hence the -1. The file is still open when the error
                   // comes, so the job itself has to close it as failed.
                   c.report.beginFile(QStringLiteral("a"), QStringLiteral("/b"), 10);
                   // The exception does not leave run(): it becomes the Failed outcome, and its
                   // text ends the closing line.
                   throw Error(QStringLiteral("disco lleno"));
               },
               {},
               JobOutcome::Failed,
               {QStringLiteral("FALLO")},
               1,
               -1,
               10,
               1,
               {},
               "Prueba terminó con error: hechos 1 archivos, 10 bytes, 1 con errores, en 0:00:00. disco lleno"}),
    [](const testing::TestParamInfo<JobRow> &row) { return std::string(row.param.name); });

// Lines for two sinks are buffered and handed over with the progress reports; their order across
// both sinks must survive that.
TEST(Job, BufferedLinesReachTheirMemosInOrderAtTheJobsRate) {
    SteppedClock clock;
    QStringList seen;
    RecordingLog memo(QStringLiteral("memo"), seen);
    RecordingLog log(QStringLiteral("log"), seen);
    std::vector<qsizetype> seenAtReport;
    // Runs with no journal and an empty pump; both are optional.
    Job job(QStringLiteral("Prueba"), nullptr, {}, [&] { return clock.now; });
    // Notes how many lines had arrived at each report; here only the number of reports is used.
    QObject::connect(&job, &Job::progressChanged, [&](const JobProgress &) { seenAtReport.push_back(seen.size()); });

    job.run([&](JobReport &report) {
        LogSink &m = report.buffered(memo);
        LogSink &l = report.buffered(log);
        // Asking again for the same sink gives the same buffer. Asking with the buffer itself does
        // not wrap it a second time, so an inner step can call buffered() on whatever sink it was
        // given.
        EXPECT_EQ(&m, &report.buffered(memo));
        EXPECT_EQ(&m, &report.buffered(m)); // handed on to a part of the operation
        m.clear();                          // the first line reports at once
        // Even numbers go to the memo, odd ones to the log. The clock moves 50 ms after every
        // hundredth line, ten times in all.
        for (int i = 0; i < 1000; ++i) {
            (i % 2 ? l : m).append(QString::number(i));
            if (i % 100 == 99)
                clock.step(50ms);
        }
        m.append(QStringLiteral("fin"));
    });

    QStringList expected{QStringLiteral("memo:clear")};
    for (int i = 0; i < 1000; ++i)
        expected.append((i % 2 ? QStringLiteral("log:") : QStringLiteral("memo:")) + QString::number(i));
    expected.append(QStringLiteral("memo:fin"));
    EXPECT_EQ(seen, expected);
    // A thousand lines in 500 ms: one report at the start, one every 50 ms, one at the end.
    EXPECT_EQ(seenAtReport.size(), 12u);
}

// run() answers with an outcome instead of throwing. rethrowFailure() raises the kept error with
// its own type, so a caller can still catch OSError and not just a general error; after a job that
// went well it does nothing.
TEST(Job, RethrowsTheErrorThatEndedItWithItsKind) {
    Job job(QStringLiteral("Prueba"), nullptr);
    ASSERT_EQ(job.run([](JobReport &) { throw OSError(QStringLiteral("sin permiso"), 13); }), JobOutcome::Failed);
    EXPECT_THROW(job.rethrowFailure(), OSError);
    Job done(QStringLiteral("Prueba"), nullptr);
    ASSERT_EQ(done.run([](JobReport &) {}), JobOutcome::Done);
    EXPECT_NO_THROW(done.rethrowFailure());
}

} // namespace
} // namespace quenza
