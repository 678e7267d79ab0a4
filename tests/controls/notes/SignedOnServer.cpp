/*
 * Starts an in-process application server with known users, a grant, employees and contracts, and
 * hands out connections already signed on to it. The constructor seeds the data once; each sign-on
 * then opens a fresh connection, selects the server build and logs in, in that order. A caller
 * gets either a connection ready for use, which it owns, or an Error.
 */
#include "SignedOnServer.h"

#include "appserver/Admin.h"
#include "appserver/ClassIds.h"
#include "appserver/ServerConfig.h"
#include "platform/Errors.h"
#include "platform/automation/Dispatch.h"

namespace quenza::test {

// m_server is a member, so it is already constructed when the admin calls and the inserts below
// need it.
NotesServer::NotesServer() {
    appserver::Admin admin(appserver::ServerConfig::load(), ModuleServer::Profile);
    admin.addUser(QStringLiteral("ANA"), QStringLiteral("Ana Pérez"), QStringLiteral("clave-ana"),
                  QStringLiteral("ana@example.test"));
    admin.setMailboxPassword(QStringLiteral("ANA"), QStringLiteral("buzon-ana"));
    admin.addUser(QStringLiteral("LUIS"), QStringLiteral("Luis Díaz"), QStringLiteral("clave-luis"),
                  QStringLiteral("luis@example.test"));
    admin.grant(QStringLiteral("LUIS"), 1, QStringLiteral("CSS"));
    // Both names of employee 1010 are stored with a trailing blank, those of 2020 without.
    m_server.run(QStringLiteral("INSERT INTO bi_emple (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) VALUES "
                                "(1, 1010, 'Marta ', 'Gómez '), (2, 2020, 'Pedro', 'Ruiz')"));
    m_server.run(QStringLiteral("INSERT INTO nm_contr (COD_EMPR, COD_EMPL, NUM_CONT, IND_ACTI) VALUES "
                                "(1, 1010, 1, 'A'), (2, 2020, 1, 'R')"));
}

std::unique_ptr<SDCOMConnection> NotesServer::signOn(const QString &user, const QString &password) const {
    auto connection = std::make_unique<SDCOMConnection>();
    connection->setServerGUID(appserver::LocalServerClassId);
    connection->Open();
    QVariantList build{QStringLiteral("NET"), ModuleServer::Profile};
    connection->AppServer().invoke(QStringLiteral("Set_Appserver"), build);
    QVariantList login{QVariantList{QString(), user, password, QStringLiteral("C"), 1, QStringLiteral("ZVaZeduv"),
                                    QStringLiteral("127.0.0.1"), QStringLiteral("NET")},
                       QVariant(), QString()};
    // Zero means signed on. The call writes its failure text into the third argument, so login has
    // to be a named list that can be read afterwards.
    if (connection->AppServer().invoke(QStringLiteral("ProgramLogin"), login).toInt() != 0)
        throw Error(QStringLiteral("Sign-on of %1 failed: %2").arg(user, login.at(2).toString()));
    return connection;
}

} // namespace quenza::test
