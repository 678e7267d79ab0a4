#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/dataset/ClientDataSet.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

// The connection to the application server: opening it activates the server object (on this
// machine, or on ComputerName over the network) and keeps its dispatch interface, AppServer, which
// sets the session up again by itself after the server lost it (see ResumableSession). Every
// remote dataset of the module names it as its remote server. Besides the activation identity
// (ServerGUID, ServerName) it carries the identity of the alternative server build (ServerGUIDNet,
// ServerNameNet, PublicKeyToken), which is never read when the connection opens.
class SDCOMConnection final : public QObject, public quenza::dataset::RemoteServer {
    Q_OBJECT

public:
    explicit SDCOMConnection(QObject *parent = nullptr);
    ~SDCOMConnection() override;

    // Activation identity. Setting ServerName looks up its class id in the class registry and makes
    // it the ServerGUID; a ProgID that is not registered leaves ServerGUID as it was.
    const QString &ServerGUID() const { return m_serverGuid; }
    void setServerGUID(const QString &classId);
    const QString &ServerName() const { return m_serverName; }
    void setServerName(const QString &progId);
    const QString &ComputerName() const { return m_computerName; }
    void setComputerName(const QString &name);

    // Registry form ("{XXXXXXXX-...}", upper case), or empty text when the first three groups of
    // the stored GUID are zero. Writing closes the connection (unless loading), stores the GUID (an
    // ill-formed text raises ConversionError) and takes the ProgID registered for it, if any.
    QString ServerGUIDNet() const;
    void setServerGUIDNet(const QString &classId);
    // Writing a different text closes the connection (unless loading) and sets the GUID to the
    // class id registered for the ProgID, or zero when there is none.
    const QString &ServerNameNet() const { return m_serverNameNet; }
    void setServerNameNet(const QString &progId);
    const QString &PublicKeyToken() const { return m_publicKeyToken; }
    void setPublicKeyToken(const QString &token) { m_publicKeyToken = token; }

    // While loading from a stored form, property writes only store their values.
    void setLoading(bool loading) { m_loading = loading; }

    bool Connected() const { return m_appServer != nullptr; }
    // Opening activates the server object; a failure raises the detailed connection error (see
    // failureMessage) and leaves the connection closed.
    void setConnected(bool connected);
    void Open() { setConnected(true); }
    void Close() { setConnected(false); }

    // The server object's dispatch interface; raises when the connection is closed.
    quenza::automation::Dispatch &AppServer() const;
    // For the datasets: opens the connection when needed.
    quenza::automation::Dispatch &appServer() override;

    // The text of the error raised when opening fails with `reason`.
    QString failureMessage(const QString &reason) const;

Q_SIGNALS:
    void connectedChanged(bool connected);

private:
    // The server the read-ahead of a window's start learns for, or empty for none.
    QString readAheadServer() const;

    QString m_serverGuid;
    QString m_serverName;
    QString m_computerName;
    QUuid m_serverGuidNet;
    QString m_serverNameNet;
    QString m_publicKeyToken;
    bool m_loading = false;
    std::unique_ptr<quenza::automation::Dispatch> m_appServer;
};
