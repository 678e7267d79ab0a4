/*
 * Reads the options of a run from the command line and a job file into one map of names to texts,
 * plus an ordered list of steps. One table of known options drives the parsing, the check of job
 * file keys and the option list in the help, so an option has to be added there first. The command
 * line must be read before the job file is added, because the file only fills what is still unset.
 * Values are stored as text; apart from step names, their meaning is left to whoever reads them.
 */
#include "cli/TransferOptions.h"

#include "cli/ExitCode.h"
#include "platform/ProfileFile.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quenza::cli {

namespace {

// One row of the option table. `argument` does two jobs: it is the placeholder shown in the help,
// and whether it is empty decides if the parser takes a value for the option.
struct OptionSpec {
    QString name;
    QString argument; // empty for a flag
    QString help;
};

const QList<OptionSpec> &optionSpecs() {
    // The order here is the order of the help. Defaults named in these texts are words only; the
    // code that reads the option applies them, as runTransferCommand does with "skip" for
    // on-exists and "NET" for connection-kind, so both places must change together.
    static const QList<OptionSpec> specs{
        {u"job"_s, u"NAME"_s, u"run the steps of $QUENZA_HOME/Trabajos/NAME.ini (see \"Job files\" below)"_s},
        {u"user"_s, u"CODE"_s, u"the user who signs on"_s},
        {u"company"_s, u"CODE"_s, u"the company whose files are transferred"_s},
        {u"password-file"_s, u"FILE"_s,
         u"read the user's password from FILE, which only its owner may read (mode 0600 or 0400)"_s},
        {u"ticket-file"_s, u"FILE"_s, u"read a one-time sign-on ticket from FILE (same rule)"_s},
        {u"profile"_s, u"NAME"_s, u"the application server's database profile (default: the server's own)"_s},
        {u"connection-kind"_s, u"KIND"_s,
         u"DCOM for the application server on --app-server, anything else for the local one (default NET)"_s},
        {u"app-server"_s, u"HOST"_s, u"the computer of the networked application server"_s},
        {u"service-url"_s, u"URL"_s, u"the file-transfer web service (default: the company's, else the local one)"_s},
        {u"ftp-host"_s, u"HOST"_s, u"the FTP server (FTP_DRIP)"_s},
        {u"ftp-port"_s, u"PORT"_s, u"its port (FTP_PUER)"_s},
        {u"ftp-user"_s, u"USER"_s, u"the FTP account (FTP_USUA)"_s},
        {u"ftp-password-file"_s, u"FILE"_s, u"the FTP password, from a file only its owner may read (FTP_PASS)"_s},
        {u"proxy"_s, u"HOST"_s, u"the FTP proxy (PRO_SERV)"_s},
        {u"proxy-port"_s, u"PORT"_s, u"its port (PRO_PUER)"_s},
        {u"tls"_s, u"MODE"_s, u"TLS of the direct FTP session: none, explicit, implicit or required (SSL_SOPO)"_s},
        {u"passive"_s, u"yes|no"_s, u"passive mode of the direct FTP session (FTP_PASI)"_s},
        {u"mirror"_s, u"DIR"_s, u"the FTP mirror (RUT_ESPE)"_s},
        {u"regional"_s, u"DIR"_s, u"the regional directory (RUT_REGI)"_s},
        {u"regional-mirror"_s, u"DIR"_s, u"the regional mirror (RUT_ESRE)"_s},
        {u"classification"_s, u"DIR"_s, u"the classification tree (RUT_CLAS)"_s},
        {u"ftp-path"_s, u"PATH"_s, u"download and return: the FTP path whose directories are walked (default /)"_s},
        {u"from"_s, u"DATE"_s, u"classify: first day of the range"_s},
        {u"to"_s, u"DATE"_s, u"classify: last day of the range"_s},
        {u"sources"_s, u"WHICH"_s, u"classify: ftp, regional or both mirrors (default both)"_s},
        {u"encrypted"_s, {}, u"classify: the encrypted *.tea files instead of *.txt"_s},
        {u"copy"_s, {}, u"regional: copy the folders and keep them in the regional directory (default: move)"_s},
        {u"results"_s, u"DIR"_s, u"return: the results directory (default: the classification tree)"_s},
        {u"accumulated"_s, {}, u"return: the *.inf results after accumulation"_s},
        {u"additional"_s, {}, u"return: with --accumulated, the *.adi files of an additional payroll"_s},
        {u"backup-from"_s, u"DIR"_s, u"backup: the tree to copy (default: the classification tree)"_s},
        {u"backup-to"_s, u"DIR"_s, u"backup: where the dated copy goes (default $QUENZA_HOME/Copias)"_s},
        {u"on-exists"_s, u"POLICY"_s,
         u"a file or folder already at its destination: skip (default), replace, or ask on the terminal"_s},
        {u"preview"_s, {}, u"list what each step would do and change nothing"_s},
        {u"json"_s, {}, u"print a machine-readable summary on standard output (the log goes to standard error)"_s},
        {u"no-wait"_s, {}, u"when another run of the same job is running, refuse instead of waiting for it"_s},
        {u"help"_s, {}, u"this text"_s},
    };
    return specs;
}

// The pointer leads into the static table and stays valid for the life of the program; null means
// the name is unknown. Names are compared exactly, with case.
const OptionSpec *findSpec(const QString &name) {
    for (const OptionSpec &spec : optionSpecs()) {
        if (spec.name == name)
            return &spec;
    }
    return nullptr;
}

// Ends each refusal from this code the same way, with the usage exit code and a pointer to --help.
// Being noreturn, it lets callers go on without an else branch.
[[noreturn]] void usage(const QString &message) {
    throw Refusal(ExitCode::Usage, message + u" (quenza-transfer --help lists the options)"_s);
}

} // namespace

const QStringList &TransferOptions::knownSteps() {
    static const QStringList steps{u"download"_s, u"classify"_s, u"regional"_s, u"return"_s, u"backup"_s};
    return steps;
}

// Splits at runs of spaces and commas, so "download, classify" and "download classify" give the
// same two steps. Order and repeats are kept, and an empty text gives an empty list. `origin` only
// names the source in the message.
QStringList TransferOptions::parseSteps(const QString &text, const QString &origin) {
    static const QRegularExpression separators(u"[\\s,]+"_s);
    const QStringList steps = text.split(separators, Qt::SkipEmptyParts);
    for (const QString &step : steps) {
        if (!knownSteps().contains(step))
            usage(u"%1: unknown step \"%2\""_s.arg(origin, step));
    }
    return steps;
}

// A later value for the same name replaces the earlier one, so the last of two equal options on
// the command line counts.
void TransferOptions::set(const QString &name, const QString &value, const QString &origin) {
    if (!findSpec(name))
        usage(u"%1: unknown option \"%2\""_s.arg(origin, name));
    m_values.insert(name, value);
}

TransferOptions TransferOptions::fromArguments(const QStringList &arguments) {
    TransferOptions options;
    const QString origin = u"command line"_s;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Whatever does not start with two dashes is taken as steps, so a single-dash word such as
        // "-h" is refused as an unknown step. Steps may stand between options and add up in order.
        if (!argument.startsWith(u"--"_s)) {
            options.m_steps.append(parseSteps(argument, origin));
            continue;
        }
        QString name = argument.mid(2);
        std::optional<QString> value;
        // Only the first equals sign separates: --mirror=/a=b gives the name "mirror" and the
        // value "/a=b". With --mirror= the value is present but empty, so the next argument is not
        // taken for it.
        if (const qsizetype equals = name.indexOf(u'='); equals >= 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        const OptionSpec *spec = findSpec(name);
        if (!spec)
            usage(u"unknown option --%1"_s.arg(name));
        if (spec->argument.isEmpty()) {
            // Even --copy=yes is refused; on the command line a flag is given by its name alone.
            if (value)
                usage(u"--%1 takes no value"_s.arg(name));
            // Stored as one of the words flag() accepts, so a flag reads the same from here and
            // from a job file.
            options.set(name, u"yes"_s, origin);
            continue;
        }
        if (!value) {
            if (i + 1 >= arguments.size())
                usage(u"--%1 needs %2"_s.arg(name, spec->argument));
            // The next argument is taken as it stands, even if it begins with dashes, and the loop
            // then skips past it.
            value = arguments.at(++i);
        }
        options.set(name, *value, origin);
    }
    return options;
}

// Adds the section [Trabajo] of a job file beneath what the command line has set. Unknown keys and
// steps are refused even where the command line would override them, so a mistake in the file does
// not stay hidden.
void TransferOptions::addJobFile(const QString &path) {
    if (!QFileInfo(path).isFile())
        usage(u"no job file %1"_s.arg(path));
    const ProfileFile file(path);
    const QString section = u"Trabajo"_s;
    if (!file.sectionExists(section))
        usage(u"%1 has no section [%2]"_s.arg(path, section));
    for (const auto &[key, value] : file.readSectionValues(section)) {
        // Keys are matched without regard to case: "On-Exists" sets on-exists.
        const QString name = key.toLower();
        if (name == u"pasos" || name == u"steps") {
            const QStringList steps = parseSteps(value, path);
            // The steps are not merged: one step on the command line replaces the whole list of
            // the file.
            if (m_steps.isEmpty())
                m_steps = steps;
            continue;
        }
        // By now the job has been chosen and the help question answered, so neither key could
        // still take effect.
        if (name == u"job" || name == u"help")
            usage(u"%1: \"%2\" cannot be set in a job file"_s.arg(path, key));
        // set() would refuse the name too, but this message shows the key as it is spelled in the
        // file.
        if (!findSpec(name))
            usage(u"%1: unknown key \"%2\""_s.arg(path, key));
        // What is already set wins, which puts the command line above the file; should a key come
        // twice from the file, its first value stays.
        if (!m_values.contains(name))
            set(name, value, path);
    }
}

// Tells whether an option is on, accepting English and Spanish words in either case and with
// spaces around them. An option that is not set gives an empty text and so false, as does any word
// outside the list, such as "no" or "on".
bool TransferOptions::flag(const QString &name) const {
    const QString text = m_values.value(name).trimmed().toLower();
    return text == u"yes" || text == u"si" || text == u"sí" || text == u"true" || text == u"1" || text == u"s";
}

// Joins a fixed opening, one line for each row of the option table, and a fixed closing part. Only
// the middle follows the table; the steps, dates and exit codes are written out by hand and must
// be kept in step with the code that handles them.
QString TransferOptions::helpText() {
    QString text = uR"(Usage: quenza-transfer [OPTION]... STEP...
       quenza-transfer --job NAME [OPTION]...

Signs on to the application server, selects the company and runs the steps in the order given,
with the company's transfer settings (NM_COTRA) and the main window's own operations. A step
that fails ends the run; later steps do not run. Every file goes into the transfer journal
($QUENZA_HOME/Diario), as in the window.

Steps:
  download   every directory of the FTP path (--ftp-path) into the FTP mirror, through the
             file-transfer web service; files in the mirror are replaced, as the window does
  classify   the FTP and regional mirrors into the classification tree (--from, --to required)
  regional   MEDIC, PED and the four regions from the regional directory into the regional mirror
  return     the result files of the results directory to the FTP server and the regional tree
  backup     a dated copy of a tree ([DDMMYYYY hh-mm-ss] under --backup-to)

The password is never an argument: it comes from --password-file, or a one-time ticket from
--ticket-file, or it is asked on the terminal. A file that others may read is refused.

Options:
)"_s;
    for (const OptionSpec &spec : optionSpecs()) {
        const QString left = u"  --"_s + spec.name + (spec.argument.isEmpty() ? QString() : u' ' + spec.argument);
        // Pads the left part to 28 characters so that the texts line up: "  --user CODE" has 13
        // and gets 15 spaces more. A longer left part would not be cut but would push its text to
        // the right.
        text += left.leftJustified(28) + u' ' + spec.help + u'\n';
    }
    // The raw string begins with a line break, which leaves the blank line after the options.
    text += uR"(
Dates: dd/mm/yyyy (the user's short date format), yyyy-mm-dd, today, today-N, today+N,
month-start, month-end, prev-month-start, prev-month-end.

On --on-exists: "skip" leaves every existing file as it is (folders are merged, the files of the
same name skipped; the return keeps existing regional copies), "replace" replaces them, "ask"
asks each question on the terminal and is refused without one. Classification never replaces a
file and the download always does, whatever the policy, as in the window. A regional move (no
--copy) sends the source files it skipped to the trash afterwards, as the window does.

Job files: $QUENZA_HOME/Trabajos/NAME.ini holds a section [Trabajo] whose key "pasos" lists the
steps and whose other keys are the options above without their dashes, for example
  [Trabajo]
  pasos = download classify return backup
  user = ANA
  company = 1
  password-file = /home/ana/.config/quenza/clave
  from = month-start
  to = month-end
  on-exists = skip
Options on the command line override the file. Two runs of one job never interleave: the second
waits for the first (or, with --no-wait, ends with code 6).

Progress: on a terminal, one line as wide as the terminal that follows the file (or what the
step does between files, such as the download's listing), the bytes, the speed and the time left;
otherwise a plain line every 10 seconds. SIGINT (Ctrl+C) cancels the step that runs, as the
window's Cancel does.

Exit codes:
  0    all done: every step done and no file failed
  1    done with failures: something was done, but a file or a step failed
  2    nothing done: wrong options or job file (or --on-exists ask without a terminal)
  3    nothing done: the application server could not be reached or refused the sign-on or company
  4    nothing done: the company's transfer settings are missing or unusable
  5    nothing done: the first step failed before it did anything
  6    nothing done: another run of the same job is running (--no-wait)
  130  cancelled with SIGINT
)"_s;
    return text;
}

} // namespace quenza::cli
