/*
 * Answers the calls a client makes by name: sign-on, company choice, tickets, remote functions and
 * the provider protocol. invoke() finds the handler in a table and hands it the argument list,
 * which carries the inputs in and the outputs back. The handlers share one open database, its
 * limits and one session; open() replaces the database and limits together and signs the session
 * off. Provider calls need a signed-on session. From a company choice until the first call that is
 * not a read, successful reads are recorded, so that the next start of the same program can be
 * answered ahead.
 */
#include "appserver/ServerObject.h"

#include "appserver/AppliedUpdates.h"
#include "appserver/Credentials.h"
#include "appserver/DataAccess.h"
#include "appserver/GenericFunctions.h"
#include "appserver/Providers.h"
#include "appserver/Schema.h"
#include "appserver/ServerObject_p.h"
#include "appserver/SignOn.h"
#include "appserver/SignOnBrake.h"
#include "appserver/StartReads.h"
#include "appserver/UserRights.h"
#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/automation/ProviderProtocol.h"

#include <QDateTime>
#include <QScopeGuard>

#include <utility>

namespace quenza::appserver {

namespace {

using Method = QVariant (ServerObjectPrivate::*)(QVariantList &);

// A method can be reached by clients only through an entry here. The spelling in the table is the
// one later passed to noteCall(), whatever case the client used.
const QList<std::pair<QString, Method>> &methods() {
    namespace p = automation::provider;
    static const QList<std::pair<QString, Method>> all{
        {QStringLiteral("Set_Appserver"), &ServerObjectPrivate::setAppserver},
        {QStringLiteral("ProgramLogin"), &ServerObjectPrivate::programLogin},
        {QStringLiteral("AsignaEmpresa"), &ServerObjectPrivate::assignCompany},
        {QStringLiteral("ActualizarSalidas"), &ServerObjectPrivate::recordExit},
        {QStringLiteral("Generic"), &ServerObjectPrivate::generic},
        {QStringLiteral("BuscarFechaServidor"), &ServerObjectPrivate::serverDate},
        {QStringLiteral("EmitirTicket"), &ServerObjectPrivate::issueTicket},
        {QString::fromLatin1(p::GetProviderNames), &ServerObjectPrivate::getProviderNames},
        {QString::fromLatin1(p::GetRecords), &ServerObjectPrivate::getRecords},
        {QString::fromLatin1(p::ApplyUpdates), &ServerObjectPrivate::applyUpdates},
        {QString::fromLatin1(p::Execute), &ServerObjectPrivate::execute},
        {QString::fromLatin1(p::GetParams), &ServerObjectPrivate::getParams},
        {QString::fromLatin1(p::DataRequest), &ServerObjectPrivate::dataRequest},
        {QString::fromLatin1(p::RowRequest), &ServerObjectPrivate::rowRequest},
    };
    return all;
}

// Checks the minimum only, because several methods take optional arguments at the end. Handlers
// call it before at(), which must not be given an index out of range.
void requireArguments(const QVariantList &arguments, qsizetype count, const char *method) {
    if (arguments.size() < count)
        throw Error(QStringLiteral("%1 expects %2 arguments, got %3")
                        .arg(QString::fromLatin1(method))
                        .arg(count)
                        .arg(arguments.size()));
}

// An empty count becomes -1, which keeps it distinct from an explicit 0.
int countArgument(const QVariant &value) {
    return variant::isEmpty(value) ? -1 : variant::toInt(value);
}

} // namespace

ServerObject::ServerObject()
    : ServerObject(ServerConfig::load()) {}

ServerObject::ServerObject(ServerConfig config, const QString &peer)
    : d(std::make_unique<ServerObjectPrivate>(std::move(config), peer)) {}

// A client may leave while its start is still being recorded; the reads made so far are handed on
// here, while the private object still exists.
ServerObject::~ServerObject() {
    d->endStart();
}

QVariant ServerObject::invoke(const QString &method, QVariantList &arguments) {
    // Runs on a throw as well as on a return. Set_Appserver, for instance, can sign the session
    // off in open() and then fail to open the new database, and liveness() must show that.
    const auto noteSignOn = qScopeGuard([this] { d->signedOn = d->session.isSignedOn(); });
    for (const auto &[name, handler] : methods()) {
        if (name.compare(method, Qt::CaseInsensitive) == 0) {
            // Copied before the handler runs, because handlers overwrite arguments in place:
            // getRecords puts the row count at index 2, and the recorded read must be what the
            // client sent.
            const QVariantList inputs = arguments;
            // The window's start ends with its first call that is not a read (a read that fails
            // is not kept, and the start goes on).
            if (name != QLatin1String(automation::provider::GetRecords))
                d->endStart();
            // The earlier start has to be closed by now, since AsignaEmpresa sets a new startKey
            // and the old reads belong to the old key. A handler that throws skips noteCall().
            const QVariant result = (d.get()->*handler)(arguments);
            d->noteCall(name, inputs);
            return result;
        }
    }
    throw Error(QStringLiteral("Unknown method of the application server: ") + method);
}

// Answers from the flag that invoke() updates after each call, not from the session itself.
automation::Dispatch::Liveness ServerObject::liveness() const {
    return d->signedOn ? Liveness::Established : Liveness::Pending;
}

// Asking for the profile already open returns the same database and leaves the session signed on.
// Any other profile ends the session and drops the old database before the new one is tried, so
// after a failure nothing is open and database() throws.
Database &ServerObjectPrivate::open(const DatabaseProfile &profile) {
    if (db && db->profile().name.compare(profile.name, Qt::CaseInsensitive) == 0)
        return *db;
    session.signOff();
    limits.reset();
    db.reset();
    // Held locally until the schema check has passed, so db never points to a database without the
    // server's tables.
    auto opened = std::make_unique<Database>(profile);
    createMissingInternalTables(*opened);
    if (!hasSchema(*opened))
        throw DatabaseError(QStringLiteral("Database profile %1 holds no application-server tables; run "
                                           "\"quenza-appserver init\" first")
                                .arg(profile.name));
    // Moving the unique_ptr leaves the Database object where it is, so limits built on it still
    // match db.
    limits = std::make_unique<ClientLimits>(*opened);
    db = std::move(opened);
    return *db;
}

Database &ServerObjectPrivate::database() {
    if (!db)
        throw Error(QStringLiteral("The application server has no open database"));
    return *db;
}

// Made anew for each call, so it works on the database and session of that moment. open() sets the
// limits along with db.
DataAccess ServerObjectPrivate::dataAccess() {
    return DataAccess(database(), *limits, secrets(), session);
}

// The key file is touched only on first need. If loading it throws, secretBox stays empty and the
// next call tries again.
const SecretBox &ServerObjectPrivate::secrets() {
    if (!secretBox)
        secretBox = std::make_unique<SecretBox>(config.keyFile());
    return *secretBox;
}

QVariant ServerObjectPrivate::setAppserver(QVariantList &arguments) {
    requireArguments(arguments, 2, "Set_Appserver");
    const QString server = variant::toText(arguments.at(1)).trimmed();
    std::optional<DatabaseProfile> profile = config.profile(server);
    // An unknown server name falls back to the default here, whereas ProgramLogin and EmitirTicket
    // refuse it. An empty name always yields a profile, so the dereference below has a value.
    if (!profile)
        profile = config.profile(QString());
    open(*profile);
    return {};
}

// The request list holds the profile name at 0, the credential at 2 and the program at 5. Data,
// error text and renewal ticket go out in arguments 1, 2 and 3; the return value is the sign-on
// result, or 1 when an Error was raised.
QVariant ServerObjectPrivate::programLogin(QVariantList &arguments) {
    requireArguments(arguments, 3, "ProgramLogin");
    QVariantList request = arguments.at(0).toList();
    // The answer goes back with every argument: the credential in the request does not.
    if (request.size() > 2) {
        // Only the echoed copy is blanked; request keeps the credential for the sign-on below.
        QVariantList echoed = request;
        echoed[2] = QString();
        arguments[0] = echoed;
    }
    // Outputs are cleared first, so a failure does not send back whatever the client had put
    // there.
    arguments[1] = QVariantList{};
    arguments[2] = QString();
    // A fourth argument receives the renewal ticket of the session signed on.
    if (arguments.size() > 3)
        arguments[3] = QString();
    try {
        const QString profileName = request.isEmpty() ? QString() : variant::toText(request.at(0)).trimmed();
        // An empty name keeps the database already open, such as the one Set_Appserver chose; with
        // none open it selects the default profile.
        if (!profileName.isEmpty() || !db) {
            const std::optional<DatabaseProfile> profile = config.profile(profileName);
            if (!profile)
                throw Error(QStringLiteral("Perfil de base de datos desconocido: ") + profileName);
            open(*profile);
        }
        SignOn::Answer answer = SignOn(*db, config, peer).programLogin(request, session, arguments.size() > 3);
        // value() gives an empty entry when the request has fewer than six, and an empty program
        // name later keeps noteCall() from recording.
        program = variant::toText(request.value(5)).trimmed().left(20);
        arguments[1] = answer.data;
        arguments[2] = answer.error;
        if (arguments.size() > 3)
            arguments[3] = answer.renewal;
        return answer.result;
    } catch (const Error &error) {
        // Failures reach the client as an answer, not an exception, and no earlier sign-on
        // survives them.
        session.signOff();
        arguments[2] = error.message();
        return 1;
    }
}

QVariant ServerObjectPrivate::assignCompany(QVariantList &arguments) {
    requireArguments(arguments, 1, "AsignaEmpresa");
    session.requireSignOn();
    const QVariant in = arguments.at(0);
    // The company code may come alone or as the first element of an array.
    const QVariant code = variant::isArray(in) ? in.toList().value(0) : in;
    session.selectCompany(variant::toInt(code));
    // Must follow selectCompany(), because the key contains the current company.
    startKey = startReadsKey();
    // Asked to read ahead: answers with the reads the program's window made after this choice at
    // its last start, each run now as this session, as [request, result, changed arguments]. A
    // workstation that recorded that start sends its reads along: they are what the window made,
    // where the server saw only the reads it was not answered ahead.
    if (arguments.size() < 2 || !variant::toBoolean(arguments.at(1)))
        return {};
    std::vector<QVariantList> lastStart;
    if (arguments.size() > 2 && variant::isArray(arguments.at(2))) {
        for (const QVariant &read : arguments.at(2).toList()) {
            // Stops at the first entry that is not an array or at the limit, keeping the reads
            // before it.
            if (lastStart.size() == StartReads::MostReads || !variant::isArray(read))
                break;
            lastStart.push_back(read.toList());
        }
    } else {
        lastStart = StartReads::forServer(config.filePath()).reads(*startKey);
    }
    QVariantList answers;
    // Each read runs on a copy, so the answer can hold both the request as sent and the arguments
    // as changed. getRecords() is called directly, not through invoke(), so noteCall() does not
    // see these reads and they are added to startReads here.
    for (const QVariantList &read : lastStart) {
        QVariantList readArguments = read;
        try {
            const QVariant result = getRecords(readArguments);
            answers.append(QVariant(QVariantList{read, result, readArguments}));
            startReads.push_back(read);
        } catch (const Error &) {
            // Not readable as this session (another user's rights): the window's own read tells why.
        }
    }
    return answers;
}

// The profile name is upper-cased because profiles match without regard to case: "quenza" and
// "QUENZA" must share one key.
StartReads::Key ServerObjectPrivate::startReadsKey() const {
    return {db ? db->profile().name.toUpper() : QString(), program, session.currentCompany(), session.user()};
}

// Called only after a handler has succeeded.
void ServerObjectPrivate::noteCall(const QString &method, const QVariantList &inputs) {
    if (method == QLatin1String("AsignaEmpresa")) {
        // The reads answered with the choice count as made: the client does not send them again.
        recordingReads = session.isSignedOn() && !program.isEmpty();
        return;
    }
    if (!recordingReads || method != QLatin1String(automation::provider::GetRecords))
        return;
    startReads.push_back(inputs);
    // A full list is handed on at once. That also turns recording off, so further reads are
    // ignored until the next company choice.
    if (startReads.size() >= StartReads::MostReads)
        endStart();
}

// May be called at any time and repeatedly: the exchange clears the flag, so one recorded start is
// learned at most once. The list is emptied even if nothing was being recorded.
void ServerObjectPrivate::endStart() {
    if (std::exchange(recordingReads, false) && startKey)
        StartReads::forServer(config.filePath()).learn(*startKey, startReads);
    startReads.clear();
}

QVariant ServerObjectPrivate::recordExit(QVariantList &arguments) {
    requireArguments(arguments, 1, "ActualizarSalidas");
    // A program that closes without having signed on has nothing to record, so this is no error.
    if (!session.isSignedOn())
        return {};
    // This update and the dropping of renewals both need session.id(), so signOff() comes last.
    database().run(QStringLiteral("UPDATE AS_SESIO SET FEC_SALI = ?, COD_PROG = ? WHERE SES_IDEN = ?"),
                   {QDateTime::currentDateTime(), variant::toText(arguments.at(0)).left(20), session.id()},
                   QStringLiteral("Cannot record the program's exit"));
    Credentials(database()).dropRenewals(session.id());
    session.signOff();
    return {};
}

// A missing sign-on or function name is reported as status 1 with a text in argument 1, not by a
// throw. An input that is not an array counts as empty.
QVariant ServerObjectPrivate::generic(QVariantList &arguments) {
    requireArguments(arguments, 2, "Generic");
    QVariantList in = variant::isArray(arguments.at(0)) ? arguments.at(0).toList() : QVariantList{};
    QVariantList out;
    int status = 1;
    if (!session.isSignedOn()) {
        out = {QStringLiteral("No ha iniciado sesión en el servidor de aplicaciones.")};
    } else if (in.isEmpty()) {
        out = {QStringLiteral("Falta el nombre de la función remota.")};
    } else {
        // Taking the name off leaves just the function's own arguments: [name, 7, 8] becomes [7,
        // 8].
        const QString name = variant::toText(in.takeFirst());
        status = runGenericFunction(database(), session, name, in, out);
    }
    arguments[1] = out;
    return status;
}

QVariant ServerObjectPrivate::serverDate(QVariantList &) {
    return QDateTime::currentDateTime();
}

// Checks a user and password without needing or creating a signed-on session. If the profile
// differs from the open one, though, open() switches the database and ends the current session.
QVariant ServerObjectPrivate::issueTicket(QVariantList &arguments) {
    requireArguments(arguments, 3, "EmitirTicket");
    const QString profileName = variant::toText(arguments.at(0)).trimmed();
    const std::optional<DatabaseProfile> profile = config.profile(profileName);
    if (!profile)
        throw Error(QStringLiteral("Perfil de base de datos desconocido: ") + profileName);
    Credentials credentials(open(*profile));
    const QString user = variant::toText(arguments.at(1)).trimmed();
    const QString password = variant::toText(arguments.at(2));
    // Blanked before the password check, so neither outcome of it returns the password; the local
    // copy must be taken first.
    arguments[2] = QString(); // never sent back
    SignOnBrake &brake = SignOnBrake::forServer(config.filePath());
    brake.setBaseDelay(std::chrono::milliseconds(config.failedSignOnDelayMs()));
    const QString caller = peer.isEmpty() ? QStringLiteral("this process") : peer;
    // The brake is consulted before the password is checked and told the outcome afterwards: a
    // failure counts for user and caller, a success is reported for the user alone.
    brake.requireOpen(user, caller);
    if (!credentials.verifyPassword(user, password)) {
        brake.failAndWait(user, caller);
        throw Error(QStringLiteral("Usuario o contraseña no válidos."));
    }
    brake.succeeded(user);
    // A fourth argument receives the company the user signs on to when the workstation names none.
    if (arguments.size() > 3)
        arguments[3] = defaultCompanyRights(open(*profile), user);
    return credentials.issueTicket(user);
}

QVariant ServerObjectPrivate::getProviderNames(QVariantList &) {
    session.requireSignOn();
    QVariantList names;
    for (const QString &name : providerNames())
        names.append(name);
    return names;
}

// Reads the provider name at 0, the row count wanted at 1, a text at 4 and the parameters at 5.
// The number of rows fetched is written to 2.
QVariant ServerObjectPrivate::getRecords(QVariantList &arguments) {
    requireArguments(arguments, 6, automation::provider::GetRecords);
    session.requireSignOn();
    const ProviderDef &provider = findProvider(variant::toText(arguments.at(0)));
    const dataset::DataPacket packet =
        dataAccess().fetch(provider, variant::toText(arguments.at(4)), dataset::paramsFromVariant(arguments.at(5)),
                           countArgument(arguments.at(1)));
    arguments[2] = int(packet.rows.size());
    return packet.toVariant();
}

// Takes the provider at 0, the changes at 1 and a count at 2. The number of errors goes out in 3,
// and the errors themselves are the return value.
QVariant ServerObjectPrivate::applyUpdates(QVariantList &arguments) {
    requireArguments(arguments, 4, automation::provider::ApplyUpdates);
    session.requireSignOn();
    const ProviderDef &provider = findProvider(variant::toText(arguments.at(0)));
    const dataset::Delta delta = dataset::Delta::fromBytes(arguments.at(1).toByteArray());
    // A sixth argument names the apply: sent again under the same name after its answer was lost,
    // it answers what was stored rather than storing the changes twice.
    const QString applyId = arguments.size() > 5 ? variant::toText(arguments.at(5)) : QString();
    if (!applyId.isEmpty() && !AppliedUpdates::isApplyId(applyId))
        throw Error(
            QStringLiteral("%1: the apply id is not a UUID").arg(QLatin1String(automation::provider::ApplyUpdates)));
    AppliedUpdates applied(database());
    // Filled by the begun callback while apply() runs. The callbacks capture these locals by
    // reference, so they may be used only during this call.
    std::optional<AppliedUpdates::Answer> stored;
    DataAccess::ApplySteps steps;
    if (!applyId.isEmpty()) {
        AppliedUpdates::reached(AppliedUpdates::Step::BeforeTransaction);
        // The id is claimed inside the apply's transaction: a resend while the first attempt still
        // runs waits there for it to end, then answers what it stored (or, undone, runs itself).
        steps.begun = [&] {
            stored = applied.claim(applyId, session.user());
            return !stored;
        };
        // Recorded before the commit, in the same transaction as the changes, so that the answer
        // and the changes are stored or lost together.
        steps.beforeCommit = [&](const QList<dataset::UpdateError> &kept) {
            applied.record(applyId, {int(kept.size()), dataset::updateErrorsToBytes(kept)});
            AppliedUpdates::reached(AppliedUpdates::Step::BeforeCommit);
        };
    }
    const QList<dataset::UpdateError> errors =
        dataAccess().apply(provider, delta, countArgument(arguments.at(2)), steps);
    // The id had been applied before: the errors of this run are ignored and the first attempt's
    // count and bytes are returned.
    if (stored) {
        arguments[3] = stored->errorCount;
        return stored->errors;
    }
    arguments[3] = int(errors.size());
    return dataset::updateErrorsToBytes(errors);
}

// Returns nothing and leaves the arguments as they came.
QVariant ServerObjectPrivate::execute(QVariantList &arguments) {
    requireArguments(arguments, 3, automation::provider::Execute);
    session.requireSignOn();
    const ProviderDef &provider = findProvider(variant::toText(arguments.at(0)));
    dataAccess().execute(provider, variant::toText(arguments.at(1)), dataset::paramsFromVariant(arguments.at(2)));
    return {};
}

// Answered from the provider's definition alone, without touching the database.
QVariant ServerObjectPrivate::getParams(QVariantList &arguments) {
    requireArguments(arguments, 1, automation::provider::GetParams);
    session.requireSignOn();
    return dataset::paramsToVariant(findProvider(variant::toText(arguments.at(0))).params);
}

// The providers of this server define no data-request handler; as in the protocol's default, a
// request to an existing provider answers Unassigned.
QVariant ServerObjectPrivate::dataRequest(QVariantList &arguments) {
    requireArguments(arguments, 1, automation::provider::DataRequest);
    session.requireSignOn();
    // The result is dropped; the lookup is made so that an unknown provider is not answered like
    // an existing one.
    findProvider(variant::toText(arguments.at(0)));
    return {};
}

// The client sends the rows it holds as packet bytes and gets the refreshed rows back in the same
// form.
QVariant ServerObjectPrivate::rowRequest(QVariantList &arguments) {
    requireArguments(arguments, 2, automation::provider::RowRequest);
    session.requireSignOn();
    const ProviderDef &provider = findProvider(variant::toText(arguments.at(0)));
    const dataset::DataPacket rows = dataset::DataPacket::fromBytes(arguments.at(1).toByteArray());
    return dataAccess().refresh(provider, rows).toBytes();
}

} // namespace quenza::appserver
