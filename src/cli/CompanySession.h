#pragma once

#include "platform/dataset/ClientDataSet.h"
#include "transfer/ConfiguracionTransferencia.h"

#include <QString>

#include <memory>

namespace quenza::automation {
class Dispatch;
}

namespace quenza::cli {

// Who signs on, where, and for which company.
struct SignOnRequest {
    QString connectionKind; // "DCOM": the networked server on appServer; anything else: the local one
    QString appServer;
    QString profile; // the database profile; empty for the server's default
    QString user;
    QString credential; // password or one-time ticket
    int company = 0;
};

// A signed-on session of the application server for one company, as the main window holds it:
// the server object activated as the window activates it, the sign-on (ProgramLogin), the company
// selection (AsignaEmpresa), the user's short date format, the company's transfer settings from
// NM_COTRA and the address of its file-transfer web service. The session's end is recorded
// (ActualizarSalidas) when the object goes.
class CompanySession final : private dataset::RemoteServer {
public:
    // Raises Refusal(SignOn) when the server cannot be reached or refuses the user or the company,
    // Refusal(Settings) when the company has no transfer settings.
    explicit CompanySession(const SignOnRequest &request);
    ~CompanySession() override;
    CompanySession(const CompanySession &) = delete;
    CompanySession &operator=(const CompanySession &) = delete;

    const transfer::ParametrosTransferencia &settings() const { return m_settings; }
    // FTP_PASS; read only when the company's advanced parameters are on, as the window does.
    const QString &ftpPassword() const { return m_ftpPassword; }
    const QString &serviceUrl() const { return m_serviceUrl; }
    int company() const { return m_company; }

private:
    automation::Dispatch &appServer() override;
    void signOn(const SignOnRequest &request);
    void loadSettings();

    std::unique_ptr<automation::Dispatch> m_server;
    int m_company = 0;
    transfer::ParametrosTransferencia m_settings;
    QString m_ftpPassword;
    QString m_serviceUrl;
};

} // namespace quenza::cli
