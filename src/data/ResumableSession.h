#pragma once

#include "data/ReadAhead.h"
#include "platform/automation/Dispatch.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The application-server object of a connection, kept usable across a lost link and a restarted
// server. It remembers the calls that set the session up (Set_Appserver, a successful
// ProgramLogin, the last AsignaEmpresa) and, when the server says it no longer holds the session,
// activates a new object, replays them (signing on again with the same credential) and then runs
// the call that found the session gone, which the server had not run. A call that cannot reach the
// server is reported with what happened and is not repeated: it may have run (an apply is stored
// whole or not at all), so the caller keeps its unsaved changes and decides. The connection
// (SDCOMConnection) owns it; it is used from one thread at a time. It also reads ahead what the
// window reads at its start (ReadAhead).
class ResumableSession final : public quenza::automation::Dispatch {
public:
    // Activates an object, opening that many spare connections for a later group of calls.
    using Connect = std::function<std::unique_ptr<quenza::automation::Dispatch>(int spareConnections)>;

    // Activates the first object through `connect`; its errors pass through unchanged. `server`
    // names the server for the read-ahead.
    ResumableSession(Connect connect, const QString &server);
    ~ResumableSession() override;

    QVariant invoke(const QString &method, QVariantList &arguments) override;

    // How many times the session was set up again (for the status line and tests).
    int resumptions() const { return m_resumptions; }

private:
    void remember(const QString &method, const QVariantList &inputs, const QVariant &result,
                  const QVariantList &outputs);
    void resume(const QString &interruptedCall);

    Connect m_connect;
    ReadAhead m_readAhead;
    std::unique_ptr<quenza::automation::Dispatch> m_object; // null while the session is gone
    std::vector<std::pair<QString, QVariantList>> m_setUp;  // in the order they are replayed
    int m_resumptions = 0;
};
