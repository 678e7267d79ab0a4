#include "data/ResumableSession.h"

#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/automation/RemoteProxy.h"

using namespace quenza;

namespace {

const QString SetAppserver = QStringLiteral("Set_Appserver");
const QString ProgramLogin = QStringLiteral("ProgramLogin");
const QString AsignaEmpresa = QStringLiteral("AsignaEmpresa");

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

ResumableSession::ResumableSession(Connect connect, const QString &server)
    : m_connect(std::move(connect))
    , m_readAhead(server)
    , m_object(m_connect(m_readAhead.spareConnections())) {}

ResumableSession::~ResumableSession() = default;

QVariant ResumableSession::invoke(const QString &method, QVariantList &arguments) {
    const QVariantList inputs = arguments;
    QVariant result;
    if (m_readAhead.answer(method, arguments, result)) {
        m_readAhead.succeeded(m_object.get(), method, inputs);
        return result;
    }
    if (!m_object)
        resume(method);
    try {
        result = m_object->invoke(method, arguments);
    } catch (const automation::SessionLostError &) {
        // The server never ran the call: set the session up again and run it there.
        m_object.reset();
        resume(method);
        arguments = inputs;
        result = m_object->invoke(method, arguments);
    } catch (const automation::TransportError &error) {
        throw Error(QStringLiteral("Se perdió la comunicación con el servidor de aplicaciones durante %1. Los cambios "
                                   "que no se guardaron siguen en pantalla; la sesión se restablece sola cuando el "
                                   "servidor responda de nuevo.\r\n")
                        .arg(method) +
                    error.message());
    }
    remember(method, inputs, result, arguments);
    m_readAhead.succeeded(m_object.get(), method, inputs);
    return result;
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
    m_setUp.insert(place, {method, inputs});
}

void ResumableSession::resume(const QString &interruptedCall) {
    try {
        std::unique_ptr<automation::Dispatch> object = m_connect(0);
        for (const auto &[method, inputs] : std::as_const(m_setUp)) {
            QVariantList arguments = inputs;
            const QVariant result = object->invoke(method, arguments);
            if (method == ProgramLogin && variant::toInteger(result) != 0)
                throw Error(QStringLiteral("the server refused the sign-on: ") + variant::toText(arguments.value(2)));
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
