#pragma once

#include "appserver/ServerConfig.h"

#include <QString>

#include <memory>

namespace quenza::appserver {

class Database;
class SecretBox;

// The administrator's operations on one database profile, used by the quenza-appserver commands
// and by tests to build their databases. Each raises quenza::Error (or DatabaseError) with the
// context first.
class Admin {
public:
    // What the demo company points at: the folders and the FTP server that the demo run starts.
    struct DemoSettings {
        QString folder; // holds the mirror, regional and classification trees
        QString ftpHost = QStringLiteral("127.0.0.1");
        int ftpPort = 2121;
        QString ftpUser = QStringLiteral("anonymous");
        QString ftpPassword;
        int servicePort = 57132; // the file-transfer service the demo company's module calls
        int tlsSupport = 0; // 0 not supported, 1 explicit, 2 implicit, 3 required
        bool passive = true;
        int idleMinutes = 10;
        QString user = QStringLiteral("DEMO");
        QString password;
    };

    Admin(ServerConfig config, const QString &profileName);
    ~Admin();

    const ServerConfig &config() const { return m_config; }
    Database &database();

    // Creates every missing table of the schema.
    void initDatabase();
    void addUser(const QString &user, const QString &name, const QString &password, const QString &mailbox = {});
    void setPassword(const QString &user, const QString &password);
    // The mailbox password of notes' e-mail, stored encrypted for that user.
    void setMailboxPassword(const QString &user, const QString &password);
    // Empty initials take the first 10 characters of the name.
    void addCompany(int code, const QString &name, const QString &initials, double taxId, int country);
    // `letters` is the user-type letter (C, D or A) followed by the permission letters ("CSS").
    void grant(const QString &user, int company, const QString &letters);
    // The transfer settings row of a company, with its FTP password stored encrypted.
    void setTransferSettings(int company, const DemoSettings &settings);
    // The address of a company's file-transfer web service (its Gn_WEBSE row of type "F").
    void setServiceAddress(int company, const QString &url);
    // Company 1 "EMPRESA DEMO" with its transfer settings and service row, the demo user with
    // full permission letters, and the folders of the trees.
    void seedDemo(const DemoSettings &settings);
    QString issueTicket(const QString &user, const QString &password);

private:
    const SecretBox &secrets();

    ServerConfig m_config;
    DatabaseProfile m_profile;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<SecretBox> m_secrets;
};

} // namespace quenza::appserver
