/*
 * Passes a dataset's signals on to the callbacks and signals that controls watch. Changes of
 * record or field go through notifyData, which runs the callback before emitting the signal; state
 * changes follow the same order. While the source is disabled, both paths stay silent.
 */
#include "platform/dataset/DataSource.h"

#include "platform/dataset/ClientDataSet.h"

namespace quenza::dataset {

DataSource::DataSource(QObject *parent)
    : QObject(parent) {}

void DataSource::setDataSet(ClientDataSet *dataSet) {
    if (dataSet == m_dataSet)
        return;
    // The old connections must go first, or the previous dataset would keep notifying through this
    // source.
    for (const auto &connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_connections << connect(dataSet, &ClientDataSet::currentChanged, this, [this] { notifyData(-1); })
                      << connect(dataSet, &ClientDataSet::recordsChanged, this, [this] { notifyData(-1); })
                      << connect(dataSet, &ClientDataSet::fieldChanged, this, [this](int index) { notifyData(index); })
                      << connect(dataSet, &ClientDataSet::stateChanged, this, [this] {
                             if (!m_enabled)
                                 return;
                             if (OnStateChange)
                                 OnStateChange(*this);
                             Q_EMIT stateChanged();
                         });
    }
    // Sent even while disabled, unlike the data notification after it.
    Q_EMIT dataSetChanged();
    notifyData(-1);
}

void DataSource::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Does nothing after disabling; after enabling it announces the whole record, covering changes
    // missed meanwhile.
    notifyData(-1);
}

void DataSource::notifyData(int fieldIndex) {
    if (!m_enabled)
        return;
    if (OnDataChange) {
        Field *field = m_dataSet && fieldIndex >= 0 && fieldIndex < m_dataSet->fieldCount()
                           ? &m_dataSet->field(fieldIndex)
                           : nullptr;
        OnDataChange(*this, field);
    }
    Q_EMIT dataChanged(fieldIndex);
}

} // namespace quenza::dataset
