/*
 * Opens one signed-on session with the application server and keeps it for the object's lifetime.
 * The constructor activates the server object, signOn logs the user in and selects the company,
 * and loadSettings then reads that company's settings through data sets that reach the same server
 * object by way of appServer(). The order matters, since the queries depend on the activated
 * server and the selected company. Errors caught on the way become a Refusal, whose exit code
 * tells a sign-on problem from a settings problem.
 */
#include "cli/CompanySession.h"

#include "appserver/ClassIds.h"
#include "cli/ExitCode.h"
#include "data/USClientDataSet.h"
#include "platform/DateTimeText.h"
#include "platform/FormatSettings.h"
#include "platform/Variant.h"
#include "platform/automation/Activation.h"
#include "platform/automation/Dispatch.h"
#include "transfer/ServicioFTP.h"

#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace quenza::cli {

namespace {

// Sent at sign-on and again when the session ends, so both calls name the same program.
const QString programCode = u"ZVaZeduv"_s;

} // namespace

CompanySession::CompanySession(const SignOnRequest &request)
    : m_company(request.company) {
    try {
        const bool classic = request.connectionKind == u"DCOM";
        m_server = automation::createObject(classic ? appserver::ClassicServerClassId : appserver::LocalServerClassId,
                                            classic ? request.appServer : QString());
        // The networked server got its host at activation; the local one is activated without a
        // host and is told the connection kind and server here, before ProgramLogin.
        if (!classic) {
            QVariantList arguments{request.connectionKind, request.appServer};
            m_server->invoke(u"Set_Appserver"_s, arguments);
        }
    } catch (const std::exception &error) {
        throw Refusal(ExitCode::SignOn, u"Cannot reach the application server: "_s + messageOf(error));
    }
    signOn(request);
    loadSettings();
}

// An exception leaving a destructor would terminate the process, so everything is caught. m_server
// is still alive here because members are destroyed after the body.
CompanySession::~CompanySession() {
    try {
        QVariantList arguments{programCode};
        m_server->invoke(u"ActualizarSalidas"_s, arguments);
    } catch (...) {
        // The end of the session is recorded when it can be; the run's result stands either way.
    }
}

automation::Dispatch &CompanySession::appServer() {
    return *m_server;
}

void CompanySession::signOn(const SignOnRequest &request) {
    // Three positional arguments: the request array, the answer array and a reason text. The last
    // two go in empty and are read back from this same list after the call, so it must be a named
    // variable.
    QVariantList arguments{
        QVariant(QVariantList{request.profile, request.user, request.credential, QString(), request.company,
                              programCode, QSysInfo::machineHostName(), request.connectionKind}),
        QVariant(QVariantList{}), QString()};
    int result = 1;
    try {
        result = int(variant::toInteger(m_server->invoke(u"ProgramLogin"_s, arguments)));
    } catch (const std::exception &error) {
        throw Refusal(ExitCode::SignOn, u"Cannot sign %1 on: %2"_s.arg(request.user, messageOf(error)));
    }
    const QVariantList answer = arguments.value(1).toList();
    // QVariantList::value gives an invalid QVariant past the end, so a short answer reads as empty
    // values instead of failing.
    const auto element = [&answer](int index) { return answer.value(index); };
    if (result != 0) {
        const QString reason = variant::toText(arguments.value(2));
        throw Refusal(ExitCode::SignOn, u"Cannot sign %1 on: %2"_s.arg(
                                            request.user, reason.isEmpty() ? variant::toText(element(3)) : reason));
    }
    // A zero result is not yet an acceptance: the answer can still carry a refusal flag in element
    // 4, with its reason in element 3.
    if (!variant::isEmpty(element(4)) && variant::toBoolean(element(4)))
        throw Refusal(ExitCode::SignOn, u"Access refused to %1: %2"_s.arg(request.user, variant::toText(element(3))));
    // The session starts on the user's first company when the one asked for is not among the
    // user's; an unattended run must not work on another company than the one it names.
    const QString starting = variant::toText(element(11));
    // The text must begin with the company number and no further digit may follow. For company 1,
    // "1" and "1 NORTE" pass, while "12 NORTE" is refused because '2' follows the prefix.
    if (!starting.startsWith(QString::number(request.company)) ||
        (starting.size() > QString::number(request.company).size() &&
         starting.at(QString::number(request.company).size()).isDigit()))
        throw Refusal(ExitCode::SignOn,
                      u"The user %1 has no permission on company %2"_s.arg(request.user).arg(request.company));
    try {
        // The outer list holds the call's arguments; its single argument is itself an array with
        // one element.
        QVariantList company{QVariant(QVariantList{request.company})};
        m_server->invoke(u"AsignaEmpresa"_s, company);
    } catch (const std::exception &error) {
        throw Refusal(ExitCode::SignOn, u"Cannot select company %1: %2"_s.arg(request.company).arg(messageOf(error)));
    }
    // Dates read and written as the window reads and writes them for this user.
    const QString shortDate = variant::toText(element(13));
    if (!shortDate.isEmpty()) {
        setFormatSettingsFollowSystem(false);
        formatSettings().shortDateFormat = shortDate;
    }
}

void CompanySession::loadSettings() {
    try {
        SClientDataSet temporal;
        temporal.setProviderName(u"DtsPTemporal"_s);
        temporal.setRemoteServer(this);
        temporal.setCommandText(u"SELECT * FROM NM_COTRA WHERE COD_EMPR = :P_COD_EMPR"_s);
        temporal.paramByName(u"P_COD_EMPR"_s).value = QVariant::fromValue(qint16(m_company));
        temporal.open();
        // This Error is caught below and leaves as a Refusal with ExitCode::Settings, like other
        // failures of the reading.
        if (temporal.isEmpty())
            throw Error(u"No Existe parametrizacion en ZNmCotra."_s);
        const transfer::LecturaNmCotra reading = transfer::leerNmCotra(temporal, m_settings);
        m_ftpPassword = reading.password;
        temporal.close();

        SClientDataSet webServices;
        webServices.setProviderName(u"SPrvdrGnWebse"_s);
        webServices.setRemoteServer(this);
        m_serviceUrl = transfer::cargarDireccionServicio(webServices, m_company);
    } catch (const Refusal &) {
        throw;
    } catch (const std::exception &error) {
        throw Refusal(ExitCode::Settings, u"Error en CargarConfiNmCotra: "_s + messageOf(error));
    }
}

} // namespace quenza::cli
