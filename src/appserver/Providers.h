#pragma once

#include "platform/dataset/DataPacket.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenza::appserver {

// A named data provider of the server: the statement a client dataset gets when it sends no
// command text of its own, the parameters of that statement, and the main table that applies
// change. A provider without a main table (the scratch provider) only reads and runs commands.
struct ProviderDef {
    QString name;
    QString mainTable;
    QString statement;
    QList<dataset::Param> params;
};

const QList<ProviderDef> &providers();
QStringList providerNames();
// Case-insensitive; raises quenza::Error naming an unknown provider.
const ProviderDef &findProvider(const QString &name);

} // namespace quenza::appserver
