/*
 * Turns the command line's steps into runs of the transfer classes. check validates the options
 * first, and the builders below count on it: the classification dates are dereferenced without a
 * further test. run picks the member function for a step and runAsJob executes it as a job,
 * turning its outcome into a StepResult. preview gathers its input through the same helpers but
 * asks for a list of files, outside any job. Both read the company's settings with the options
 * laid over them, and both reach the FTP service through ftpDirectories when they need its
 * directory list.
 */
#include "cli/TransferSteps.h"

#include "cli/CompanySession.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExitCode.h"
#include "cli/Secrets.h"
#include "cli/StepPreviews.h"
#include "cli/TransferOptions.h"
#include "platform/DateTimeText.h"
#include "platform/Errors.h"
#include "platform/JobJournal.h"
#include "platform/QuenzaPaths.h"
#include "platform/ftp/FtpSession.h"
#include "transfer/ActividadFTP.h"
#include "transfer/Clasificacion.h"
#include "transfer/ClienteFTPDirecto.h"
#include "transfer/ControlesRetorno.h"
#include "transfer/CopiaBackUp.h"
#include "transfer/CopiaRegional.h"
#include "transfer/DescargaEspejo.h"
#include "transfer/MascaraResultados.h"
#include "transfer/NavegacionFTP.h"
#include "transfer/RetornoResultados.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quenza::cli {

namespace {

// What the return asks of the window: the listings it would show are not shown, the mirror it
// would reload must exist as the window's reload demands.
class ReturnWithoutWindow final : public transfer::VentanaRetorno {
public:
    explicit ReturnWithoutWindow(QString mirror)
        : m_mirror(std::move(mirror)) {}
    void mostrarListadoFTP(const QStringList &) override {}
    // An empty mirror path is let through; only a path that is set and does not exist raises.
    void recargarEspejoFTP() override {
        if (!m_mirror.isEmpty() && !QDir(m_mirror).exists())
            throw Error(u"No existe el directorio: "_s + m_mirror);
    }

private:
    QString m_mirror;
};

// The result is the mode's position in the list: none 0, explicit 1, implicit 2, required 3. An
// empty mode yields the setting unchanged, and an unknown one, or one in capitals, yields -1,
// which check relies on to refuse it.
int tlsIndex(const QString &mode, int setting) {
    static const QStringList modes{u"none"_s, u"explicit"_s, u"implicit"_s, u"required"_s};
    return mode.isEmpty() ? setting : int(modes.indexOf(mode));
}

} // namespace

// Tries the forms in turn: today with an offset, the month words, ISO, and last the user's short
// date. The words are compared in lower case, so "Today-7" is accepted too.
std::optional<QDate> dateFromText(const QString &text, const QDate &today) {
    const QString t = text.trimmed().toLower();
    // The sign stays inside the captured group, so the offset goes straight to addDays: on
    // 2024-03-05 "today-7" gives 2024-02-27, and plain "today" adds 0.
    static const QRegularExpression relative(u"^today([+-]\\d+)?$"_s);
    if (const auto match = relative.match(t); match.hasMatch())
        return today.addDays(match.captured(1).isEmpty() ? 0 : match.captured(1).toInt());
    // The month words all derive from this first day, so month lengths and leap years need no
    // table. On 2024-03-15, month-end is 2024-04-01 less a day, 2024-03-31, and prev-month-end is
    // 2024-03-01 less a day, 2024-02-29.
    const QDate monthStart(today.year(), today.month(), 1);
    if (t == u"month-start")
        return monthStart;
    if (t == u"month-end")
        return monthStart.addMonths(1).addDays(-1);
    if (t == u"prev-month-start")
        return monthStart.addMonths(-1);
    if (t == u"prev-month-end")
        return monthStart.addDays(-1);
    // The length test is needed because Qt's ISO parser tolerates text after the date; without it
    // "2024-03-05 x" would be taken for a date.
    if (const QDate iso = QDate::fromString(t, Qt::ISODate); iso.isValid() && t.size() == 10)
        return iso;
    // Works from the original text rather than from t, so the short date keeps its letter case.
    return tryStrToDate(text.trimmed());
}

// Options, session, console and journal are kept as references and must outlive this object. The
// interrupted function is called without a test for emptiness, so a callable one has to be passed.
TransferSteps::TransferSteps(const TransferOptions &options, const CompanySession &session, ConsoleOutput &console,
                             JobJournal &journal, std::function<bool()> interrupted)
    : m_options(options)
    , m_session(session)
    , m_console(console)
    , m_journal(journal)
    , m_interrupted(std::move(interrupted)) {}

QString TransferSteps::operationOf(const QString &step) {
    if (step == u"download")
        return u"Copiar"_s;
    if (step == u"classify")
        return u"Clasificar"_s;
    if (step == u"regional")
        return u"Copia Regional"_s;
    if (step == u"return")
        return u"Retornar"_s;
    // Stands for "backup" and for any name not tested above, as the last branches of run and
    // preview do. Step names must therefore be validated before they get here.
    return u"Copiar BackUp"_s;
}

// Stops at the first problem found, by raising from the usage lambda. The dates and sources are
// examined only when classify is among the steps; the other options are examined whatever the
// steps.
void TransferSteps::check(const TransferOptions &options, const QStringList &steps) {
    const auto usage = [](const QString &message) { throw Refusal(ExitCode::Usage, message); };
    if (steps.contains(u"classify"_s)) {
        for (const char *name : {"from", "to"}) {
            const QString option = QString::fromLatin1(name);
            if (!options.has(option))
                usage(u"classify needs --%1 DATE"_s.arg(option));
            // Uses the same parser as classificationControls, which dereferences its result
            // without asking again.
            if (!dateFromText(options.value(option), QDate::currentDate()))
                usage(u"--%1: \"%2\" is no date"_s.arg(option, options.value(option)));
        }
        const QString sources = options.value(u"sources"_s, u"both"_s);
        if (sources != u"ftp" && sources != u"regional" && sources != u"both")
            usage(u"--sources takes ftp, regional or both, not \"%1\""_s.arg(sources));
    }
    // With 0 passed as the setting, an empty --tls is accepted here, and returnResults then falls
    // back to the company's setting. Only a word outside the list comes out negative.
    if (options.has(u"tls"_s) && tlsIndex(options.value(u"tls"_s), 0) < 0)
        usage(u"--tls takes none, explicit, implicit or required"_s);
    if (options.flag(u"additional"_s) && !options.flag(u"accumulated"_s))
        usage(u"--additional goes with --accumulated, as \"Nómina Adicional\" goes with its box"_s);
}

// An option is used exactly as given, while a company setting goes through fromWindows first. An
// option that is present but empty still wins over the setting.
QString TransferSteps::path(const QString &option, const QString &setting) const {
    return m_options.has(option) ? m_options.value(option) : paths::fromWindows(setting);
}

// An absent option and a text that onExistsFromText does not recognise both end as Skip, the
// choice that leaves overwriting off in returnControls.
OnExists TransferSteps::policy() const {
    return onExistsFromText(m_options.value(u"on-exists"_s, u"skip"_s)).value_or(OnExists::Skip);
}

// Assembled anew on each call, so callers hold no shared copy. The proxy fields are filled in even
// when no proxy is to be used; withProxy decides that separately.
transfer::DatosServicioFTP TransferSteps::serviceData() const {
    const transfer::ParametrosTransferencia &settings = m_session.settings();
    transfer::DatosServicioFTP data;
    data.urlServicio = m_options.value(u"service-url"_s, m_session.serviceUrl());
    data.servidor = m_options.value(u"ftp-host"_s, settings.FTP_DRIP);
    data.puerto = m_options.value(u"ftp-port"_s, settings.FTP_PUER);
    data.usuario = m_options.value(u"ftp-user"_s, settings.FTP_USUA);
    // A password file takes precedence over the session's password. It is read on every call, and
    // a download makes two: one for the listing and one for the copy.
    data.contrasena = m_options.has(u"ftp-password-file"_s) ? readSecretFile(m_options.value(u"ftp-password-file"_s))
                                                            : m_session.ftpPassword();
    data.proxy = m_options.value(u"proxy"_s, settings.PRO_SERV);
    data.puertoProxy = m_options.value(u"proxy-port"_s, settings.PRO_PUER);
    return data;
}

bool TransferSteps::withProxy() const {
    const QString proxy = m_options.value(u"proxy"_s, m_session.settings().PRO_SERV);
    // The text "NULL" counts as no proxy, just like an empty value. Since the option is looked up
    // first, --proxy NULL switches off a proxy set for the company.
    return !proxy.isEmpty() && proxy != u"NULL";
}

// Connects to the service and then descends one directory at a time, since each level's entries
// are known only after its parent has been opened. For "/a/b" it opens "/a", then looks for "/a/b"
// among the new entries. The default "/" has no pieces, so the listing obtained on connecting is
// used as it is.
QStringList TransferSteps::ftpDirectories(LogSink &log) const {
    const transfer::DatosServicioFTP data = serviceData();
    transfer::NavegacionFTP browsing(log);
    if (!browsing.conectar(data, withProxy()))
        throw Error(u"No se pudo obtener el listado del servidor FTP a través del servicio "_s + data.urlServicio);
    const QStringList pieces = m_options.value(u"ftp-path"_s, u"/"_s).split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString &piece : pieces) {
        const QString wanted = current + u'/' + piece;
        const auto &entries = browsing.modelo(transfer::NavegacionFTP::Vista::Transferencia).entradas();
        int row = -1;
        for (int i = 0; i < entries.size(); ++i) {
            // Both the full path and the caption have to match. An entry captioned with the full
            // path, such as the heading tested below, does not pass for a child.
            if (entries.at(i).subElemento == wanted && entries.at(i).caption == piece)
                row = i;
        }
        if (row < 0)
            throw Error(u"No existe el directorio FTP "_s + wanted);
        browsing.CambiarDirectorio(transfer::NavegacionFTP::Vista::Transferencia, row, data);
        // The model is read again to learn whether the change of directory worked: its first entry
        // must now carry the full path of the wanted directory. Without this test the walk would
        // go on from the previous listing.
        const auto &shown = browsing.modelo(transfer::NavegacionFTP::Vista::Transferencia).entradas();
        if (shown.isEmpty() || shown.constFirst().caption != wanted)
            throw Error(u"No se pudo obtener el listado del directorio FTP "_s + wanted);
        current = wanted;
    }
    return browsing.ListaDirectoriosFTP();
}

namespace {

// Shared by classify and preview, so both work from the same dates, masks and folders. The path
// function is passed in because it is a private member of TransferSteps.
transfer::ControlesClasificacion
classificationControls(const TransferOptions &options, const transfer::ParametrosTransferencia &settings,
                       const std::function<QString(const QString &, const QString &)> &path) {
    transfer::ControlesClasificacion controls;
    // Read once, so that both ends of the range are relative to the same day.
    const QDate today = QDate::currentDate();
    controls.fecha1 = dateToStr(*dateFromText(options.value(u"from"_s), today));
    controls.fecha2 = dateToStr(*dateFromText(options.value(u"to"_s), today));
    const QString sources = options.value(u"sources"_s, u"both"_s);
    // Each source is on unless the other one is named alone: "both" sets the two flags, "ftp" only
    // the first and "regional" only the second.
    controls.clasificarFtp = sources != u"regional";
    controls.clasificarRegionales = sources != u"ftp";
    controls.mascaraFtp = controls.mascaraRegional = transfer::mascaraClasificacion(options.flag(u"encrypted"_s));
    controls.espejoFtp = path(u"mirror"_s, settings.RUT_ESPE);
    controls.espejoRegional = path(u"regional-mirror"_s, settings.RUT_ESRE);
    controls.raiz = path(u"classification"_s, settings.RUT_CLAS);
    return controls;
}

} // namespace

// Exceptions that the job records as a failure end up in the result's error text instead of
// reaching the caller. The state remains Done unless the outcome says otherwise.
StepResult TransferSteps::runAsJob(const QString &step, const std::function<void(JobReport &)> &work) {
    StepResult result;
    result.step = step;
    result.operation = operationOf(step);
    m_console.append(u"== "_s + step + u" ("_s + result.operation + u')');
    // The lambda captures job by reference while job is still being constructed, so it may be
    // called only once the constructor has finished.
    Job job(result.operation, &m_journal, [&] {
        if (m_interrupted())
            job.cancel();
    });
    // Has to precede run, which returns only when the job has ended; following it later would show
    // no progress.
    m_console.follow(job);
    const JobOutcome outcome = job.run(work);
    result.progress = job.progress();
    result.closingLine = job.closingLine();
    m_console.append(result.closingLine);
    if (outcome == JobOutcome::Cancelled) {
        result.state = StepResult::State::Cancelled;
    } else if (outcome == JobOutcome::Failed) {
        result.state = StepResult::State::Failed;
        // The job keeps the exception, and throwing it again is the way to get at its message. The
        // second handler covers exceptions not derived from std::exception, which carry no text.
        try {
            job.rethrowFailure();
        } catch (const std::exception &error) {
            result.error = messageOf(error);
        } catch (...) {
            result.error = u"error desconocido"_s;
        }
        m_console.append(u"Error: "_s + result.error);
    }
    return result;
}

StepResult TransferSteps::run(const QString &step) {
    // The lambdas capture this, and runAsJob calls them before run returns. The chosen function
    // runs inside the job, so even its listing and option reading count as part of the job.
    std::function<void(JobReport &)> work;
    if (step == u"download")
        work = [this](JobReport &report) { download(report); };
    else if (step == u"classify")
        work = [this](JobReport &report) { classify(report); };
    else if (step == u"regional")
        work = [this](JobReport &report) { regional(report); };
    else if (step == u"return")
        work = [this](JobReport &report) { returnResults(report); };
    else
        work = [this](JobReport &report) { backup(report); };
    return runAsJob(step, work);
}

void TransferSteps::download(JobReport &report) {
    // The listing comes first, so a service that cannot be reached or a wrong --ftp-path raises
    // before any copying begins.
    const QStringList directories = ftpDirectories(m_console);
    transfer::DescargaEspejo(serviceData(), m_console, report)
        .copiar(directories, path(u"mirror"_s, m_session.settings().RUT_ESPE));
}

void TransferSteps::classify(JobReport &report) {
    // Relative dates are resolved again here, when the step runs, not carried over from check.
    transfer::ControlesClasificacion controls = classificationControls(
        m_options, m_session.settings(), [this](const QString &o, const QString &s) { return path(o, s); });
    transfer::Clasificacion(controls, m_console, report).clasificar();
}

void TransferSteps::regional(JobReport &report) {
    const transfer::ParametrosTransferencia &settings = m_session.settings();
    // The last argument is true unless --copy is given; preview passes the same negated flag to
    // previewRegional.
    transfer::CopiaRegional(path(u"regional"_s, settings.RUT_REGI), path(u"regional-mirror"_s, settings.RUT_ESRE),
                            !m_options.flag(u"copy"_s))
        .copiar(report);
}

namespace {

// Shared by returnResults and preview. It leaves directoriosFTP unset, because filling it takes a
// connection to the service; each caller does so afterwards.
transfer::ControlesRetorno returnControls(const TransferOptions &options, const QString &classification,
                                          const QString &regional, const QString &mirror, bool overwrite) {
    transfer::MascaraResultados mask;
    mask.marcarResultados(options.flag(u"accumulated"_s));
    mask.marcarNominaAdicional(options.flag(u"additional"_s));
    transfer::ControlesRetorno controls;
    // Without --results the files are looked for in the classification folder, which the caller
    // has already resolved through path.
    controls.directorioResultados = options.value(u"results"_s, classification);
    controls.mascara = mask.mascara();
    controls.directorioRegional = regional;
    controls.sobrescribir = overwrite;
    // Read back from the mask rather than from the option, so the value agrees with the mask text
    // taken above.
    controls.nominaAdicional = mask.nominaAdicional();
    controls.rutaEspejo = mirror;
    return controls;
}

} // namespace

// Works in two stages: the directory list is obtained through the service, then the results go
// over a direct FTP session opened with the same server, user and password.
void TransferSteps::returnResults(JobReport &report) {
    const transfer::ParametrosTransferencia &settings = m_session.settings();
    const QString mirror = path(u"mirror"_s, settings.RUT_ESPE);
    // Every policy other than Skip sets sobrescribir, the overwrite flag.
    transfer::ControlesRetorno controls =
        returnControls(m_options, path(u"classification"_s, settings.RUT_CLAS), path(u"regional"_s, settings.RUT_REGI),
                       mirror, policy() != OnExists::Skip);
    // Done before the FTP session exists, so a failed listing leaves no connection open.
    controls.directoriosFTP = ftpDirectories(m_console);

    const transfer::DatosServicioFTP data = serviceData();
    transfer::ControlesSesionFTP session;
    session.servidor = data.servidor;
    session.puerto = data.puerto;
    session.usuario = data.usuario;
    session.contrasena = data.contrasena;
    // The option's presence is tested first, so passive=no in a job file can turn off a company
    // setting that is on, while an absent option leaves the setting in force.
    session.pasivo = m_options.has(u"passive"_s) ? m_options.flag(u"passive"_s) : settings.FTP_PASI;
    // An absent --tls reads as empty text, for which tlsIndex returns the company's setting;
    // "required" gives 3 whatever the setting is.
    session.soporteTLS = tlsIndex(m_options.value(u"tls"_s), settings.SSL_SOPO);
    session.metodoSSL = settings.SSL_PROT;
    // Copied only under this test, because data.proxy may hold the text "NULL", which would
    // otherwise be taken for a host name.
    if (withProxy()) {
        session.proxy = data.proxy;
        session.puertoProxy = data.puertoProxy;
    }
    ftp::FtpSession ftp;
    // Connected before connectToServer, so that the messages of the connection itself reach the
    // console as well.
    QObject::connect(&ftp, &ftp::FtpSession::statusChanged, &m_console, &ConsoleOutput::append);
    QObject::connect(&ftp, &ftp::FtpSession::tlsStatusChanged, &m_console, &ConsoleOutput::append);
    ftp.connectToServer(transfer::ajustesSesionFTP(session));
    transfer::ClienteFTPDirecto client(ftp);
    ReturnWithoutWindow window(mirror);
    transfer::RetornoResultados(controls, m_console, m_console, report, client, window).retornar();
    ftp.disconnectFromServer();
}

void TransferSteps::backup(JobReport &report) {
    const QString from = path(u"backup-from"_s, m_session.settings().RUT_CLAS);
    // The destination has no company setting to fall back on, so its default is Copias under the
    // home directory.
    const QString to = m_options.value(u"backup-to"_s, paths::underHome(u"Copias"_s));
    transfer::CopiaBackUp(from, to).copiar(report, QDateTime::currentDateTime());
}

// No Job is created, so progress and closingLine stay empty. Download and return still connect to
// the service, since their lists depend on the FTP directories.
StepResult TransferSteps::preview(const QString &step) {
    StepResult result;
    result.step = step;
    result.operation = operationOf(step);
    result.previewed = true;
    m_console.append(u"== "_s + step + u" ("_s + result.operation + u"): vista previa"_s);
    const transfer::ParametrosTransferencia &settings = m_session.settings();
    try {
        if (step == u"classify") {
            result.preview = transfer::Clasificacion::vistaPrevia(classificationControls(
                m_options, settings, [this](const QString &o, const QString &s) { return path(o, s); }));
        } else if (step == u"return") {
            transfer::ControlesRetorno controls = returnControls(
                m_options, path(u"classification"_s, settings.RUT_CLAS), path(u"regional"_s, settings.RUT_REGI),
                path(u"mirror"_s, settings.RUT_ESPE), policy() != OnExists::Skip);
            // Filled in as returnResults does it, so the preview covers the same directories as
            // the run.
            controls.directoriosFTP = ftpDirectories(m_console);
            result.preview = transfer::RetornoResultados::vistaPrevia(controls);
        } else if (step == u"download") {
            result.preview =
                previewDownload(serviceData(), ftpDirectories(m_console), path(u"mirror"_s, settings.RUT_ESPE));
        } else if (step == u"regional") {
            result.preview =
                previewRegional(path(u"regional"_s, settings.RUT_REGI), path(u"regional-mirror"_s, settings.RUT_ESRE),
                                policy(), !m_options.flag(u"copy"_s));
        } else {
            result.preview = previewBackup(path(u"backup-from"_s, settings.RUT_CLAS),
                                           m_options.value(u"backup-to"_s, paths::underHome(u"Copias"_s)),
                                           QDateTime::currentDateTime());
        }
    } catch (const std::exception &error) {
        // A failure is reported in the result, as in runAsJob, and returns before the listing
        // below.
        result.state = StepResult::State::Failed;
        result.error = messageOf(error);
        m_console.append(u"Error: "_s + result.error);
        return result;
    }
    // Prints one line per file with three tab-separated columns: origin, destination and reason.
    // The "-" keeps the middle column from being empty when there is no destination.
    for (const transfer::EntradaVistaPrevia &entry : std::as_const(result.preview))
        m_console.append(entry.origen + u"\t"_s + (entry.destino.isEmpty() ? u"-"_s : entry.destino) + u"\t"_s +
                         entry.motivo);
    return result;
}

} // namespace quenza::cli
