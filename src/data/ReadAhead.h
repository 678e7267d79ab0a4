#pragma once

#include "platform/automation/Dispatch.h"

#include <QString>
#include <QVariantList>

#include <vector>

// Saves round trips of a window's start over a slow link. A window reads the same few datasets
// right after its company is chosen each time it starts, one round trip each. This class learns
// those reads (the first ones after AsignaEmpresa, up to a few) and keeps them in a small cache
// file per server; at the next start with the same user, program and company it sends them all at
// once as soon as the company is set, and answers the window's reads from what came back. An
// answer is used once, only for exactly the same request, and only while the session made no other
// call in between: any other call (a write, another company) drops what was read ahead. The server
// may read ahead too (it learns what every workstation's window reads after the company choice);
// what it answered is not asked again. Only this class sees which of those answers the window
// used, so the company choice tells the server what the window read at the last start.
class ReadAhead final {
public:
    // `server` names the server (computer and class) the learned reads belong to; empty for one
    // on this machine, where a round trip costs nothing and nothing is read ahead.
    explicit ReadAhead(QString server);

    // The reads the window made after choosing `company` at the last start signed on with the
    // sign-on request `signOn`, to send with the choice; empty when this does not know them.
    QVariantList lastStart(const QVariantList &signOn, const QVariant &company) const;
    // As lastStart, for the window's own choice `inputs` of the session signed on.
    QVariantList lastStart(const QVariantList &inputs) const;

    // Connections to open beside the first so the group finds them ready.
    int spareConnections() const;
    // Whether this reads ahead at all (over the network).
    bool active() const { return !m_server.isEmpty(); }

    // The server's answer to a company choice that asked it to read ahead:
    // [[request, result, changed arguments]...]; those answers serve the next identical requests.
    void readAhead(const QVariant &serverAnswer);

    // Before a call: answers it from the read-ahead and returns true, or returns false (dropping
    // the read-ahead when the call is not a read).
    bool answer(const QString &method, QVariantList &arguments, QVariant &result);
    // After a call that succeeded with the given inputs: learns, and after a company choice sends
    // the learned reads through `object`.
    void succeeded(quenza::automation::Dispatch *object, const QString &method, const QVariantList &inputs);

private:
    struct Read {
        QVariantList inputs;
        QVariantList outputs;
        QVariant result;
    };
    void load();
    void save() const;

    QString m_server;
    QVariantList m_signOn;               // the sign-on request without its credential
    QVariant m_key;                      // sign-on and company of the reads being learned
    QVariant m_learnedKey;               // of the reads in the cache
    std::vector<QVariantList> m_learned; // the reads' inputs, in order
    std::vector<QVariantList> m_recording;
    bool m_recordingOn = false;
    std::vector<Read> m_ready; // answers read ahead, not used yet
    bool m_serverReadsAhead = false; // the server answered the last company choice with reads
    bool m_serverChanged = false;    // ... which it did not do the time before
};
