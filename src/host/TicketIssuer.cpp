/*
 * Activates the application server, asks it for a ticket and turns whatever goes wrong, activation
 * included, into one Error that names the user.
 */
#include "host/TicketIssuer.h"

#include "appserver/ClassIds.h"
#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/automation/Activation.h"

#include <memory>

namespace quenza::host {

IssuedTicket issueTicket(const SessionTexts &texts, const QString &user, const QString &password) {
    const bool classic = texts.tipoConexion == QLatin1String("DCOM");
    try {
        const std::unique_ptr<automation::Dispatch> server =
            automation::createObject(classic ? appserver::ClassicServerClassId : appserver::LocalServerClassId,
                                     classic ? texts.servidorAplicacion : QString());
        // The fourth argument starts empty and is read back after the call, as the company and
        // rights. The order matters: profile, user, password, then this result slot.
        QVariantList arguments{texts.datoLogin1, user, password, QString()};
        IssuedTicket issued;
        issued.ticket = variant::toText(server->invoke(QStringLiteral("EmitirTicket"), arguments));
        issued.companyRights = variant::toText(arguments.value(3)).trimmed();
        return issued;
    } catch (const std::exception &error) {
        throw Error(QStringLiteral("Cannot sign %1 on: %2").arg(user, messageOf(error)));
    }
}

} // namespace quenza::host
