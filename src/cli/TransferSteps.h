#pragma once

#include "cli/PolicyPrompts.h"
#include "platform/Job.h"
#include "transfer/ServicioFTP.h"
#include "transfer/VistaPrevia.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace quenza {
class JobJournal;
}

namespace quenza::cli {

class CompanySession;
class ConsoleOutput;
class TransferOptions;

// How one step ended.
struct StepResult {
    enum class State { Done, Failed, Cancelled };

    QString step;      // "download", "classify", ...
    QString operation; // the window's name of the job: "Copiar", "Clasificar", ...
    State state = State::Done;
    JobProgress progress;
    QString closingLine;
    QString error; // why the step failed
    bool previewed = false;
    QList<transfer::EntradaVistaPrevia> preview; // the window's preview list, where it has one
};

// A date of the command line: the user's short date, yyyy-mm-dd, today, today-N, today+N,
// month-start, month-end, prev-month-start or prev-month-end, relative to `today`. None when the
// text is none of these.
std::optional<QDate> dateFromText(const QString &text, const QDate &today);

// Runs the steps of quenza-transfer through the window's own operation classes, each as a job
// with the window's name for it, reported into the journal and followed on the console: the
// settings are the company's, each overridden by its option. `interrupted` is asked at the job's
// rate; once it is true the running job is cancelled.
class TransferSteps final {
public:
    TransferSteps(const TransferOptions &options, const CompanySession &session, ConsoleOutput &console,
                  JobJournal &journal, std::function<bool()> interrupted);

    // Raises Refusal(Usage) when an option the steps need is missing or wrong; nothing runs then.
    static void check(const TransferOptions &options, const QStringList &steps);
    StepResult run(const QString &step);
    // What the step would do with each file, touching nothing: the window's preview for classify
    // and return, the lists of StepPreviews.h for the others.
    StepResult preview(const QString &step);

private:
    static QString operationOf(const QString &step);
    transfer::DatosServicioFTP serviceData() const;
    bool withProxy() const;
    QString path(const QString &option, const QString &setting) const;
    OnExists policy() const;
    // The FTP directories under --ftp-path, listed through the service as "Conectar" and the
    // double-clicks of the window list them. Raises when the service or the listing fails.
    QStringList ftpDirectories(LogSink &log) const;

    void download(JobReport &report);
    void classify(JobReport &report);
    void regional(JobReport &report);
    void returnResults(JobReport &report);
    void backup(JobReport &report);
    StepResult runAsJob(const QString &step, const std::function<void(JobReport &)> &work);

    const TransferOptions &m_options;
    const CompanySession &m_session;
    ConsoleOutput &m_console;
    JobJournal &m_journal;
    std::function<bool()> m_interrupted;
};

} // namespace quenza::cli
