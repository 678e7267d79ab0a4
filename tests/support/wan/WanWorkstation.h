#pragma once

#include "support/wan/WanNetwork.h"

#include <QString>

#include <memory>

class SDCOMConnection;
class SClientDataSet;

namespace quenza::test {

// One workstation's view of the company server: its connection (activated over the network on
// the server host's address) and a notes dataset of its own form name. Made and used on one thread,
// which must be inside the workstation's host (InHost).
class WanWorkstation final {
public:
    WanWorkstation(const QString &serverAddress, const QString &form);
    ~WanWorkstation();

    // ProgramLogin as ANA with her password (or another credential, such as a one-time ticket),
    // then AsignaEmpresa 1; raises on refusal.
    void signOn(const QString &credential = QStringLiteral("clave-ana"));
    // Opens (or reopens) the dataset of this workstation's notes.
    void openNotes();
    // Appends notes first..first+count-1 to the open dataset, unapplied.
    void appendNotes(int first, int count);
    // The numbers of the notes of this form the server holds, in order, read anew.
    QList<int> storedNotes();
    // Takes a number of document WanAppServer::CounterDocument as the process form does: the
    // server's LeerConsecutivo, which takes it for this session, then AvanzarConsecutivo, which
    // confirms it. Returns the number; raises when either call fails or is refused (reading again
    // before a confirmation gives the same number).
    int takeConsecutive();

    SDCOMConnection &connection() { return *m_connection; }
    SClientDataSet &notes() { return *m_notes; }
    int resumptions() const;

private:
    QString m_form;
    std::unique_ptr<SDCOMConnection> m_connection;
    std::unique_ptr<SClientDataSet> m_notes;
};

} // namespace quenza::test
