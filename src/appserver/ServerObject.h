#pragma once

#include "appserver/ServerConfig.h"
#include "platform/automation/Dispatch.h"

#include <memory>

namespace quenza::appserver {

class ServerObjectPrivate;

// The application-server object: one client session. It owns its own database connection, opened
// by Set_Appserver or by the sign-on, and the state of the user signed on through it.
//
// Late-bound methods (names compare regardless of letter case; arguments by reference):
//   Set_Appserver(kind, server)            opens the database profile named `server`, or the
//                                          default profile when no profile has that name
//   ProgramLogin(in, out, error[, renewal]) -> int
//                                          the sign-on (SignOn.h); a fourth argument receives the
//                                          session's renewal ticket (Credentials.h)
//   AsignaEmpresa(in[, readAhead[, lastStart]])
//                                          in[0]: the working company, one of the user's; with
//                                          readAhead true, answers with the reads the program's
//                                          window made next at the user's last start (StartReads), run
//                                          as this session: [[request, result, arguments]...];
//                                          lastStart: the reads the window made after the same
//                                          choice at the workstation's last start, as it recorded
//                                          them, read ahead instead of those the server learned
//   ActualizarSalidas(program)             records the program's exit and ends the session
//   Generic(in, out) -> int                in[0]: function name (GenericFunctions.h)
//   BuscarFechaServidor([interface])       -> the server's date and time
//   EmitirTicket(profile, user, password)  -> a one-time sign-on ticket (Credentials.h) for a host
//                                          that checked the user itself; raises on a wrong password
//   and the remote-provider protocol (platform/automation/ProviderProtocol.h).
// Every data call (AsignaEmpresa, Generic, AS_*) raises quenza::Error until the sign-on succeeds.
// The object is used on the thread that made it.
class ServerObject final : public automation::Dispatch {
public:
    ServerObject(); // with the default configuration file
    // `peer`: the caller's address, for the sign-on brake (empty in process).
    explicit ServerObject(ServerConfig config, const QString &peer = {});
    ~ServerObject() override;

    QVariant invoke(const QString &method, QVariantList &arguments) override;
    // Pending until a user signs on, and again after the sign-off.
    Liveness liveness() const override;

private:
    std::unique_ptr<ServerObjectPrivate> d;
};

} // namespace quenza::appserver
