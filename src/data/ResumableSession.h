#pragma once

#include "data/ReadAhead.h"
#include "platform/Errors.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/RemoteProxy.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The application-server object of a connection, kept usable across a lost link and a restarted
// server. It remembers the calls that set the session up (Set_Appserver, a successful
// ProgramLogin, the last AsignaEmpresa) and, when the server says it no longer holds the session,
// activates a new object, replays them (signing on again with the renewal ticket the server
// issued to the session, which works after a restart too, whatever the first sign-on used) and then runs
// the call that found the session gone, which the server had not run. A call that cannot reach the
// server is reported with what happened and is not repeated: it may have run (an apply is stored
// whole or not at all), so the caller keeps its unsaved changes and decides. The connection
// (SDCOMConnection) owns it; it is used from one thread at a time.
//
// Over the network it saves the round trips of a window's start: the sign-on goes out together
// with the choice of the company it asks to start on (the server runs them in order and refuses
// the choice when the sign-on fails), and the server answers that choice with the reads the
// program's window made next at the user's last start, run as this session (ReadAhead keeps them
// for the window's identical requests). The window's own company choice is then answered from the
// one sent ahead when it names the same company; for another company it goes out as it is. Over
// the network, too, every apply carries a name of its own (applyNamed).
class ResumableSession final : public quenza::automation::Dispatch {
public:
    // Activates an object, opening that many spare connections for a later group of calls.
    using Connect = std::function<std::unique_ptr<quenza::automation::Dispatch>(int spareConnections)>;

    // Activates the first object through `connect`; its errors pass through unchanged. `server`
    // names the server for the read-ahead (empty: none). Over the network, every apply carries a
    // name of its own (see applyNamed).
    ResumableSession(Connect connect, const QString &server, bool overNetwork);
    ~ResumableSession() override;

    QVariant invoke(const QString &method, QVariantList &arguments) override;

    // How many times the session was set up again (for the status line and tests).
    int resumptions() const { return m_resumptions; }

private:
    // The company choice sent with the sign-on, ahead of the window's own: its company code and
    // the server's answer (the reads it made ahead, see ReadAhead).
    struct CompanyAhead {
        qint64 company = 0;
        QVariant answer;
    };
    // The sign-on, asking for the session's renewal ticket.
    QVariant signOn(QVariantList &arguments);
    static QVariantList withCredential(QVariantList signOnArguments, const QString &credential);
    // The sign-on sent together with the choice of the company it asks to start on, in one request.
    QVariant signOnChoosingAhead(QVariantList &arguments);
    // The window's company choice, asking the server to read ahead what the window reads next.
    QVariant chooseCompany(QVariantList &arguments);
    // Sends a group through the object, setting the session up again first when it is gone; a
    // transport failure passes through.
    void invokeInOrder(std::vector<quenza::automation::Dispatch::Call> &calls);
    QVariant callResuming(const QString &method, QVariantList &arguments);
    // An apply sent under a name (an apply id) that the server stores with its answer in the same
    // transaction. When the answer is lost, the same changes sent again go under the same name, so
    // a server that stored them answers what it stored instead of refusing them as duplicates.
    QVariant applyNamed(QVariantList &arguments);
    static quenza::Error lostDuring(const QString &method, const quenza::automation::TransportError &error);

    void remember(const QString &method, const QVariantList &inputs, const QVariant &result,
                  const QVariantList &outputs);
    void resume(const QString &interruptedCall);

    Connect m_connect;
    ReadAhead m_readAhead;
    std::unique_ptr<quenza::automation::Dispatch> m_object; // null while the session is gone
    std::vector<std::pair<QString, QVariantList>> m_setUp;  // in the order they are replayed
    int m_resumptions = 0;
    std::optional<CompanyAhead> m_companyAhead;
    QString m_renewal; // issued to the sign-on just made, until it is remembered
    bool m_overNetwork = false;
    bool m_answerLost = false; // the last call could not reach the server or its answer was lost
    struct UnansweredApply {
        QVariantList inputs;
        QString id;
    };
    std::optional<UnansweredApply> m_unansweredApply;
};
