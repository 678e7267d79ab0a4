#pragma once

#include "appserver/ClientLimits.h"
#include "appserver/DataAccess.h"
#include "appserver/Database.h"
#include "appserver/SecretBox.h"
#include "appserver/ServerConfig.h"
#include "appserver/Session.h"
#include "appserver/StartReads.h"

#include <QString>
#include <QVariantList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace quenza::appserver {

class ServerObjectPrivate {
public:
    ServerObjectPrivate(ServerConfig serverConfig, QString peerAddress)
        : config(std::move(serverConfig))
        , peer(std::move(peerAddress)) {}

    // Opens the profile's database unless it is the one already open; a change of database ends
    // the session.
    Database &open(const DatabaseProfile &profile);
    Database &database(); // the open database; raises when none is open
    DataAccess dataAccess();
    const SecretBox &secrets();

    QVariant setAppserver(QVariantList &arguments);
    QVariant programLogin(QVariantList &arguments);
    QVariant assignCompany(QVariantList &arguments);
    QVariant recordExit(QVariantList &arguments);
    QVariant generic(QVariantList &arguments);
    QVariant serverDate(QVariantList &arguments);
    QVariant issueTicket(QVariantList &arguments);

    QVariant getProviderNames(QVariantList &arguments);
    QVariant getRecords(QVariantList &arguments);
    QVariant applyUpdates(QVariantList &arguments);
    QVariant execute(QVariantList &arguments);
    QVariant getParams(QVariantList &arguments);
    QVariant dataRequest(QVariantList &arguments);
    QVariant rowRequest(QVariantList &arguments);

    ServerConfig config;
    QString peer;
    std::unique_ptr<Database> db;
    std::unique_ptr<ClientLimits> limits; // on db, so released before it
    std::unique_ptr<SecretBox> secretBox;
    Session session;
    std::atomic<bool> signedOn = false; // session.isSignedOn() after the last call, for any thread

    // The reads of the window's start, learned for the next starts (StartReads): the program
    // signed on, and the reads since the company choice while nothing else was called. They are
    // learned once, when the start ends: at the first call that is not a read, after the most
    // reads kept, or when the session object goes.
    void noteCall(const QString &method, const QVariantList &inputs);
    void endStart();
    StartReads::Key startReadsKey() const;
    QString program;
    bool recordingReads = false;
    std::optional<StartReads::Key> startKey; // of the start being recorded
    std::vector<QVariantList> startReads;
};

} // namespace quenza::appserver
