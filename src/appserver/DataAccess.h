#pragma once

#include "appserver/ClientLimits.h"
#include "appserver/Providers.h"
#include "platform/dataset/DataPacket.h"

#include <QList>
#include <QString>

#include <functional>

namespace quenza::appserver {

class Database;
class SecretBox;
class Session;
class SqlStatement;

// Runs the remote-provider work of one signed-on session against its database: fetching rows as
// data packets, running commands, applying deltas to a provider's main table and refreshing rows.
//
// Command texts come from clients: each is one statement with its parameters bound by the driver
// (SqlStatement) and run within the client limits (ClientLimits), which the engine enforces; a
// first look at the text refuses the plain cases with a clearer message. A text may not name the
// server's internal tables, and it may not write the secret columns, which only an apply writes
// (encrypted). Secret columns are sent in the clear only to a session that may read their owner's
// secrets, and as Null to any other. An apply writes only rows of the session's companies and
// never the admin-written tables.
class DataAccess {
public:
    DataAccess(Database &database, ClientLimits &limits, const SecretBox &secrets, const Session &session);

    // Count < 0 fetches every row, 0 only the field definitions.
    dataset::DataPacket fetch(const ProviderDef &provider, const QString &commandText,
                              const QList<dataset::Param> &params, int count);
    void execute(const ProviderDef &provider, const QString &commandText, const QList<dataset::Param> &params);
    // Applies every record in one transaction, each record on its own savepoint; a rejected record
    // comes back with the database's message. More errors than maxErrors (when not -1) undo all,
    // and then every record comes back, the ones that were not at fault with a note saying so.
    struct ApplySteps {
        // Inside the transaction, before any change: answering false applies nothing, undoes the
        // transaction and answers no errors.
        std::function<bool()> begun;
        // Inside the transaction just before it commits; its error undoes the apply.
        std::function<void(const QList<dataset::UpdateError> &)> beforeCommit;
    };
    QList<dataset::UpdateError> apply(const ProviderDef &provider, const dataset::Delta &delta, int maxErrors,
                                      const ApplySteps &steps = {});
    // The current values of the given rows, found by the main table's key.
    dataset::DataPacket refresh(const ProviderDef &provider, const dataset::DataPacket &rows);

private:
    SqlStatement prepare(const ProviderDef &provider, const QString &commandText) const;
    dataset::DataPacket read(ClientLimits::Scope &scope, const QString &sql, const QVariantList &values,
                             const QStringList &tables, const QString &keyTable, int count);
    template <typename Rows>
    dataset::DataPacket readRows(Rows &rows, const QStringList &tables, const QString &keyTable, int count) const;
    // The clear text of a secret column's value for a session that may read it, else Null.
    QVariant revealed(const QVariant &value) const;

    Database &m_database;
    ClientLimits &m_limits;
    const SecretBox &m_secrets;
    const Session &m_session;
};

} // namespace quenza::appserver
