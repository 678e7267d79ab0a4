#pragma once

#include "host/HostOptions.h"

#include <QString>

namespace quenza::host {

// Signs a user on at the application server the session texts name and returns a one-time ticket
// that the host hands to the module as DatoLogin3, so that the password never reaches host.ini,
// the command line or the module. The server is activated as the module will activate it: the
// classic server on ServidorAplicacion when the connection kind is "DCOM", the local build
// otherwise; DatoLogin1 names the database profile. Raises quenza::Error with the server's reason
// (a wrong password included).
struct IssuedTicket {
    QString ticket;
    // The company and rights the server signs the user on with when the host names none
    // (e.g. "1CSS"); empty when the user has rights in no company or the server does not say.
    QString companyRights;
};
IssuedTicket issueTicket(const SessionTexts &texts, const QString &user, const QString &password);

} // namespace quenza::host
