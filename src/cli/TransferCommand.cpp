/*
 * Takes one run from its arguments to its exit code. Options are merged and checked first, then
 * the job lock is taken, then the credential is read and the session opened, and only then do the
 * steps run, so a mistake in the options costs neither a wait nor a sign-on. The summary is filled
 * along the way and lives outside the try block, so the handlers can still print what was known
 * when an exception came.
 */
#include "cli/TransferCommand.h"

#include "cli/CompanySession.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExitCode.h"
#include "cli/PolicyPrompts.h"
#include "cli/RunLock.h"
#include "cli/RunSummary.h"
#include "cli/Secrets.h"
#include "cli/TransferOptions.h"
#include "cli/TransferSteps.h"
#include "platform/JobJournal.h"
#include "platform/Prompts.h"
#include "platform/QuenzaPaths.h"

#include <QDir>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace quenza::cli {

namespace {

// The one thing the signal handler touches: a volatile sig_atomic_t may be written from a handler,
// and the steps read it through the function passed to TransferSteps.
volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int) {
    g_interrupted = 1;
}

// SIGINT and SIGTERM cancel the running job at its next cancel point; a second signal ends the
// process at once (the handlers are reset after the first).
void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void printError(const QString &message) {
    const QByteArray text = (u"quenza-transfer: "_s + message + u'\n').toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

QString jobFolder() {
    return paths::underHome(u"Trabajos"_s);
}

// A ticket file wins over a password file, and the terminal is asked only when neither option is
// given. A file that cannot be used ends the run and does not fall back to the question.
QString credentialOf(const TransferOptions &options, const QString &user) {
    if (options.has(u"ticket-file"_s))
        return readSecretFile(options.value(u"ticket-file"_s));
    if (options.has(u"password-file"_s))
        return readSecretFile(options.value(u"password-file"_s));
    if (const std::optional<QString> typed = askSecretOnTerminal(u"Contraseña de %1: "_s.arg(user)))
        return *typed;
    throw Refusal(ExitCode::Usage, u"No credential: give --password-file or --ticket-file, or run on a terminal"_s);
}

int companyOf(const TransferOptions &options) {
    bool number = false;
    const int company = options.value(u"company"_s).toInt(&number);
    // toInt also clears `number` for text such as "12a" and for values beyond the int range, so
    // these are refused as well.
    if (!options.has(u"company"_s) || !number)
        throw Refusal(ExitCode::Usage, u"--company CODE is required (a number)"_s);
    return company;
}

} // namespace

int runTransferCommand(const QStringList &arguments) {
    RunSummary summary;
    // Looked up in the raw arguments first, so a refusal while they are being parsed is already
    // reported as JSON; the parsed option, which a job file may also set, replaces it below.
    bool json = arguments.contains(u"--json"_s);
    try {
        TransferOptions options = TransferOptions::fromArguments(arguments);
        if (options.flag(u"help"_s)) {
            const QByteArray help = TransferOptions::helpText().toUtf8();
            std::fwrite(help.constData(), 1, size_t(help.size()), stdout);
            return 0;
        }
        // Declared at this level so that the lock is held through all the steps, until the try
        // block is left.
        std::optional<RunLock> lock;
        if (options.has(u"job"_s)) {
            summary.job = options.value(u"job"_s);
            // The name becomes part of the paths of the job file and the lock file. No slash and
            // no leading dot can match, so "../x" is refused and both files stay in the job
            // folder.
            static const QRegularExpression jobName(u"^[A-Za-z0-9_][A-Za-z0-9_.-]*$"_s);
            if (!jobName.match(summary.job).hasMatch())
                throw Refusal(ExitCode::Usage, u"\"%1\" is no job name (letters, digits, _ . -)"_s.arg(summary.job));
            options.addJobFile(jobFolder() + u'/' + summary.job + u".ini"_s);
        }
        json = options.flag(u"json"_s);
        summary.preview = options.flag(u"preview"_s);
        if (options.steps().isEmpty())
            throw Refusal(ExitCode::Usage, u"No step given: download, classify, regional, return or backup"_s);
        const std::optional<OnExists> policy = onExistsFromText(options.value(u"on-exists"_s, u"skip"_s));
        if (!policy)
            throw Refusal(ExitCode::Usage, u"--on-exists takes skip, replace or ask"_s);
        // Refused at the start, because otherwise the lack of a terminal would show only at the
        // first existing file, halfway through a step.
        if (*policy == OnExists::Ask && !hasTerminal())
            throw Refusal(ExitCode::Usage,
                          u"--on-exists ask needs a terminal to ask on; this run has none (use skip or replace)"_s);
        TransferSteps::check(options, options.steps());
        if (!options.has(u"user"_s))
            throw Refusal(ExitCode::Usage, u"--user CODE is required"_s);
        const int company = companyOf(options);
        summary.company = company;

        // With --json standard output carries the JSON document, so the log lines move to standard
        // error.
        ConsoleOutput console(json ? stderr : stdout);
        // A run without a job name has no lock file and waits for no other run.
        if (!summary.job.isEmpty()) {
            lock.emplace(jobFolder() + u'/' + summary.job + u".lock"_s);
            // Tried without waiting first, so the person can be told which process holds the lock
            // before acquire() blocks.
            if (!lock->tryAcquire()) {
                if (options.flag(u"no-wait"_s))
                    throw Refusal(ExitCode::Busy,
                                  u"The job %1 is already running (process %2)"_s.arg(summary.job).arg(lock->holder()));
                console.append(
                    u"Esperando a que termine la otra ejecución del trabajo %1 (proceso %2)..."_s.arg(summary.job)
                        .arg(lock->holder()));
                lock->acquire();
            }
        }

        SignOnRequest request;
        request.connectionKind = options.value(u"connection-kind"_s, u"NET"_s);
        request.appServer = options.value(u"app-server"_s);
        request.profile = options.value(u"profile"_s);
        request.user = options.value(u"user"_s).trimmed().toUpper();
        // Read once the lock is held, so a run that had to wait asks for the password when its
        // turn comes.
        request.credential = credentialOf(options, request.user);
        request.company = company;
        const CompanySession session(request);

        // `answers` keeps a reference to `console`, and `installed` is built on `answers`; this
        // order of declaration destroys them in reverse, the user before the used.
        PolicyPrompts answers(*policy, console);
        const ScopedPrompts installed(answers);
        JobJournal journal(JobJournal::defaultDirectory());
        // Until this call SIGINT and SIGTERM keep the handling they had at the start, so the flag
        // covers the steps and not the lock wait or the sign-on.
        catchInterrupts();
        TransferSteps steps(options, session, console, journal, [] { return g_interrupted != 0; });
        for (const QString &step : options.steps()) {
            const StepResult result = summary.preview ? steps.preview(step) : steps.run(step);
            summary.steps.append(result);
            // The result is recorded before this test, so the failed or cancelled step counts in
            // `next`: when the second of three steps fails, `next` is 2 and only the third goes to
            // notRun.
            if (result.state != StepResult::State::Done) {
                const qsizetype next = summary.steps.size();
                summary.notRun = options.steps().mid(next);
                break;
            }
        }
        const ExitCode code = summary.exitCode();
        if (json) {
            const QByteArray text = summary.json(code);
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        }
        return int(code);
    } catch (const Refusal &refusal) {
        printError(refusal.message());
        // Fields not reached yet keep their defaults: a refusal for an unknown option gives a null
        // job, company 0 and no steps.
        if (json) {
            const QByteArray text = summary.json(refusal.code(), refusal.message());
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        }
        return int(refusal.code());
    } catch (const std::exception &error) {
        printError(messageOf(error));
        if (json) {
            // Steps recorded before the exception stay in the document; the one that threw is not
            // among them.
            const QByteArray text = summary.json(ExitCode::Usage, messageOf(error));
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        }
        return int(ExitCode::Usage);
    }
}

} // namespace quenza::cli
