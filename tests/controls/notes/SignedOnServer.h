#pragma once

#include "data/USDCOMConnection.h"
#include "support/appserver/ModuleServer.h"

#include <QString>

namespace quenza::test {

// A connection to the seeded in-process application server, signed on as `user`, as the notes
// window receives it from its process form. Also seeds the users, employees and contracts the
// notes tests use: LUIS ("clave-luis", mailbox luis@example.test); ANA's mailbox ana@example.test
// with password "buzon-ana"; employees 1010 "Marta Gómez" (active contract) and 2020 (inactive).
class NotesServer {
public:
    NotesServer();
    // A new connection signed on as the user.
    std::unique_ptr<SDCOMConnection> signOn(const QString &user, const QString &password) const;
    void run(const QString &sql) const { m_server.run(sql); }

private:
    ModuleServer m_server;
};

} // namespace quenza::test
