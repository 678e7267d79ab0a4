#include "data/ResumableSession.h"

#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/automation/ProviderProtocol.h"
#include "platform/automation/RemoteProxy.h"

#include <QUuid>

#include <utility>

using namespace quenza;

namespace {

const QString SetAppserver = QStringLiteral("Set_Appserver");
const QString ProgramLogin = QStringLiteral("ProgramLogin");
const QString AsignaEmpresa = QStringLiteral("AsignaEmpresa");
const QString GetRecords = QString::fromLatin1(automation::provider::GetRecords);
const QString ApplyUpdates = QString::fromLatin1(automation::provider::ApplyUpdates);

// The order in which the set-up calls are replayed.
int setUpRank(const QString &method) {
    if (method == SetAppserver)
        return 0;
    if (method == ProgramLogin)
        return 1;
    if (method == AsignaEmpresa)
        return 2;
    return -1;
}

} // namespace

ResumableSession::ResumableSession(Connect connect, const QString &server, bool overNetwork)
    : m_connect(std::move(connect))
    , m_readAhead(server)
    , m_object(m_connect(m_readAhead.spareConnections()))
    , m_overNetwork(overNetwork) {}

ResumableSession::~ResumableSession() = default;

QVariant ResumableSession::invoke(const QString &method, QVariantList &arguments) {
    const QVariantList inputs = arguments;
    QVariant result;
    if (m_readAhead.answer(method, arguments, result)) {
        m_readAhead.succeeded(m_object.get(), method, inputs);
        return result;
    }
    if (method == ProgramLogin)
        result = signOn(arguments);
    else if (method == AsignaEmpresa && m_readAhead.active())
        result = chooseCompany(arguments);
    else if (method == ApplyUpdates && m_overNetwork)
        result = applyNamed(arguments);
    else
        result = callResuming(method, arguments);
    // The choice sent ahead stands for the window's next one only while the session did nothing
    // but read in between.
    if (method != GetRecords && method != ProgramLogin)
        m_companyAhead.reset();
    remember(method, inputs, result, arguments);
    m_readAhead.succeeded(m_object.get(), method, inputs);
    return result;
}

QVariant ResumableSession::callResuming(const QString &method, QVariantList &arguments) {
    const QVariantList inputs = arguments;
    m_answerLost = false;
    if (!m_object)
        resume(method);
    try {
        return m_object->invoke(method, arguments);
    } catch (const automation::SessionLostError &) {
        // The server never ran the call: set the session up again and run it there.
        m_object.reset();
        resume(method);
        arguments = inputs;
        return m_object->invoke(method, arguments);
    } catch (const automation::TransportError &error) {
        m_answerLost = true;
        throw lostDuring(method, error);
    }
}

QVariant ResumableSession::applyNamed(QVariantList &arguments) {
    if (arguments.size() != 5)
        return callResuming(ApplyUpdates, arguments);
    const QVariantList inputs = arguments;
    if (!m_unansweredApply || m_unansweredApply->inputs != inputs)
        m_unansweredApply = UnansweredApply{inputs, QUuid::createUuid().toString(QUuid::WithoutBraces)};
    QVariantList named = inputs;
    named.append(m_unansweredApply->id);
    try {
        const QVariant result = callResuming(ApplyUpdates, named);
        m_unansweredApply.reset();
        arguments = named.mid(0, inputs.size());
        return result;
    } catch (...) {
        // Refused by the server: nothing was stored under that name, and the next apply is another.
        if (!m_answerLost)
            m_unansweredApply.reset();
        throw;
    }
}

void ResumableSession::invokeInOrder(std::vector<automation::Dispatch::Call> &calls) {
    const std::vector<automation::Dispatch::Call> inputs = calls;
    if (!m_object)
        resume(calls.front().method);
    try {
        m_object->invokeInOrder(calls);
    } catch (const automation::SessionLostError &) {
        m_object.reset();
        resume(calls.front().method);
        calls = inputs;
        m_object->invokeInOrder(calls);
    }
}

QVariant ResumableSession::signOn(QVariantList &arguments) {
    m_renewal.clear();
    if (arguments.size() != 3)
        return callResuming(ProgramLogin, arguments);
    // A fourth argument asks the server for the session's renewal ticket.
    QVariantList asking = arguments;
    asking.append(QString());
    const QVariant result = m_readAhead.active() ? signOnChoosingAhead(asking) : callResuming(ProgramLogin, asking);
    if (variant::toInteger(result) == 0)
        m_renewal = variant::toText(asking.value(3));
    arguments = asking.mid(0, 3);
    return result;
}

QVariant ResumableSession::signOnChoosingAhead(QVariantList &arguments) {
    m_companyAhead.reset();
    const QVariantList request = arguments.value(0).toList();
    qint64 company = 0;
    try {
        company = variant::toInteger(request.value(4));
    } catch (const ConversionError &) {
        return callResuming(ProgramLogin, arguments); // the server says what is wrong with it
    }
    QVariantList choice{QVariant(QVariantList{request.value(4)}), true};
    if (const QVariantList lastStart = m_readAhead.lastStart(request, request.value(4)); !lastStart.isEmpty())
        choice.append(QVariant(lastStart));
    std::vector<automation::Dispatch::Call> calls{
        {ProgramLogin, arguments, {}, {}},
        {AsignaEmpresa, choice, {}, {}},
    };
    try {
        invokeInOrder(calls);
    } catch (const automation::TransportError &error) {
        throw lostDuring(ProgramLogin, error);
    } catch (const Error &) {
        // A server that takes no groups refused the request as a whole: nothing of it ran.
        return callResuming(ProgramLogin, arguments);
    }
    if (calls[0].error)
        std::rethrow_exception(calls[0].error);
    arguments = calls[0].arguments;
    // Refused when the sign-on failed or the user may not start on that company: the window's
    // own choice then goes out as it is.
    if (!calls[1].error)
        m_companyAhead = CompanyAhead{company, calls[1].result};
    return calls[0].result;
}

QVariant ResumableSession::chooseCompany(QVariantList &arguments) {
    const QVariantList inputs = arguments;
    const QVariant code = variant::isArray(inputs.value(0)) ? inputs.value(0).toList().value(0) : inputs.value(0);
    const std::optional<CompanyAhead> ahead = std::exchange(m_companyAhead, std::nullopt);
    QVariant readAhead;
    bool sameCompany = false;
    try {
        sameCompany = ahead && inputs.size() == 1 && variant::toInteger(code) == ahead->company;
    } catch (const ConversionError &) {
        sameCompany = false;
    }
    if (sameCompany) {
        readAhead = ahead->answer;
    } else {
        QVariantList asking = inputs;
        asking.append(true);
        if (const QVariantList lastStart = m_readAhead.lastStart(inputs); !lastStart.isEmpty())
            asking.append(QVariant(lastStart));
        readAhead = callResuming(AsignaEmpresa, asking);
        arguments = asking.mid(0, inputs.size());
    }
    m_readAhead.readAhead(readAhead);
    return {}; // what the choice answers without a read-ahead
}

Error ResumableSession::lostDuring(const QString &method, const automation::TransportError &error) {
    return Error(QStringLiteral("Se perdió la comunicación con el servidor de aplicaciones durante %1. Los cambios "
                                "que no se guardaron siguen en pantalla; la sesión se restablece sola cuando el "
                                "servidor responda de nuevo.\r\n")
                     .arg(method) +
                 error.message());
}

void ResumableSession::remember(const QString &method, const QVariantList &inputs, const QVariant &result,
                                const QVariantList &outputs) {
    const int rank = setUpRank(method);
    if (rank < 0)
        return;
    // Only a sign-on that was accepted is worth repeating.
    if (method == ProgramLogin && (variant::toInteger(result) != 0 || outputs.size() < 1))
        return;
    std::erase_if(m_setUp, [&](const auto &call) { return call.first == method; });
    auto place = m_setUp.begin();
    while (place != m_setUp.end() && setUpRank(place->first) < rank)
        ++place;
    // The sign-on is repeated with the renewal ticket the server gave it: the password or the
    // one-time ticket it came with is not kept (a server that issues none gets it again).
    m_setUp.insert(place, {method, method == ProgramLogin && !m_renewal.isEmpty()
                                       ? withCredential(inputs, std::exchange(m_renewal, QString()))
                                       : inputs});
}

QVariantList ResumableSession::withCredential(QVariantList signOnArguments, const QString &credential) {
    QVariantList request = signOnArguments.value(0).toList();
    if (request.size() > 2)
        request[2] = credential;
    signOnArguments[0] = request;
    return signOnArguments;
}

void ResumableSession::resume(const QString &interruptedCall) {
    try {
        std::unique_ptr<automation::Dispatch> object = m_connect(0);
        for (auto &[method, inputs] : m_setUp) {
            QVariantList arguments = inputs;
            if (method == ProgramLogin && arguments.size() == 3)
                arguments.append(QString());
            const QVariant result = object->invoke(method, arguments);
            if (method != ProgramLogin)
                continue;
            if (variant::toInteger(result) != 0)
                throw Error(QStringLiteral("the server refused the sign-on: ") + variant::toText(arguments.value(2)));
            // A renewal ticket serves once; the next time takes the one this sign-on was given.
            if (const QString next = variant::toText(arguments.value(3)); !next.isEmpty())
                inputs = withCredential(inputs, next);
        }
        m_object = std::move(object);
        ++m_resumptions;
    } catch (const std::exception &error) {
        throw Error(QStringLiteral("La sesión con el servidor de aplicaciones terminó y no se pudo iniciar de nuevo "
                                   "para %1; los cambios que no se guardaron siguen en pantalla.\r\n")
                        .arg(interruptedCall) +
                    messageOf(error));
    }
}
