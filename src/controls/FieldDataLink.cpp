/*
 * Binds a control to one named field by relaying the signals of a data source. A new source goes
 * through attach(), which swaps the connections and announces the state found there, while a new
 * field name only announces changed data. m_editing holds the last editing state announced and
 * m_modified the control's pending change.
 */
#include "controls/FieldDataLink.h"

namespace quenza::controls {

using dataset::DataSetState;

FieldDataLink::FieldDataLink(QObject *parent)
    : QObject(parent) {}

void FieldDataLink::setDataSource(dataset::DataSource *source) {
    if (source == m_dataSource)
        return;
    m_dataSource = source;
    attach();
}

void FieldDataLink::setFieldName(const QString &name) {
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    m_modified = false;
    Q_EMIT dataChanged();
}

dataset::ClientDataSet *FieldDataLink::dataSet() const {
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

bool FieldDataLink::active() const {
    const dataset::ClientDataSet *data = dataSet();
    return data && data->active();
}

dataset::Field *FieldDataLink::field() const {
    if (!active() || m_fieldName.isEmpty())
        return nullptr;
    return dataSet()->findField(m_fieldName);
}

bool FieldDataLink::autoEdit() const {
    if (!m_dataSource)
        return false;
    const QVariant setting = m_dataSource->property("AutoEdit");
    // An unset property reads as an invalid QVariant and counts as true, so only a value that
    // converts to false turns automatic editing off.
    return !setting.isValid() || setting.toBool();
}

bool FieldDataLink::editing() const {
    const dataset::ClientDataSet *data = dataSet();
    return data && (data->state() == DataSetState::Edit || data->state() == DataSetState::Insert);
}

bool FieldDataLink::edit() {
    dataset::ClientDataSet *data = dataSet();
    // In Insert state nothing is called here and the result is already true.
    if (!editing() && autoEdit() && data && data->state() == DataSetState::Browse && !data->readOnly() &&
        m_dataSource->Enabled())
        data->edit();
    return editing();
}

void FieldDataLink::attach() {
    // Without this the former source would go on driving the control.
    for (const auto &connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    if (m_dataSource) {
        m_connections << connect(m_dataSource, &dataset::DataSource::dataChanged, this, [this](int fieldIndex) {
            const dataset::Field *bound = field();
            // With the bound field at index 3, a signal for 5 is dropped, while 3 and negative
            // indexes pass.
            if (fieldIndex < 0 || !bound || bound->index() == fieldIndex)
                Q_EMIT dataChanged();
        });
        m_connections << connect(m_dataSource, &dataset::DataSource::stateChanged, this, [this] {
            const bool now = editing();
            // Once the dataset has left editing there is no pending change, whether it was saved
            // or dropped.
            if (!now)
                m_modified = false;
            if (now != m_editing) {
                m_editing = now;
                Q_EMIT editingChanged(now);
            }
            Q_EMIT dataChanged();
        });
        // The QPointer is already null when destroyed() arrives, so attach() finds no source and
        // announces an empty state.
        m_connections << connect(m_dataSource, &QObject::destroyed, this, [this] { attach(); });
        m_connections << connect(m_dataSource, &dataset::DataSource::dataSetChanged, this, [this] {
            m_modified = false;
            m_editing = editing();
            Q_EMIT editingChanged(m_editing);
        });
    }
    m_modified = false;
    m_editing = editing();
    Q_EMIT editingChanged(m_editing);
    Q_EMIT dataChanged();
}

} // namespace quenza::controls
