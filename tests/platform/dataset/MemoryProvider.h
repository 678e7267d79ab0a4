#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataPacket.h"

#include <QStringList>

namespace quenza::test {

// A provider object for dataset tests: one table held in memory, served through the
// remote-provider protocol. Applies find rows by the key fields; an insert whose key exists, or a
// change to a row that is gone, is refused with a message, as a database would; a row request
// answers the current rows with the keys asked for. Every call is recorded so tests can see what
// crossed the boundary.
class MemoryProvider final : public automation::Dispatch, public dataset::RemoteServer {
public:
    MemoryProvider(QString providerName, dataset::DataPacket table);

    QVariant invoke(const QString &method, QVariantList &arguments) override;
    automation::Dispatch &appServer() override { return *this; }

    dataset::DataPacket table;
    QStringList calls;
    QString lastCommandText;
    QList<dataset::Param> lastParams;
    // A text value that the "database" refuses to store (to provoke refused updates).
    QString refusedText;

private:
    QList<dataset::UpdateError> apply(const dataset::Delta &delta);
    int rowByKey(const QVariantList &values) const;

    QString m_providerName;
};

} // namespace quenza::test
