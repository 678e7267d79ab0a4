/*
 * Presents a client dataset as a flat Qt table, reading values from it on demand and keeping only
 * the list that maps columns to field indexes. The dataset's signals drive the views: a change of
 * records or of the active state resets the whole model, while a field change refreshes one row.
 * Selection travels the other way, through setCurrentRow to the dataset's cursor.
 */
#include "platform/dataset/DataSetModel.h"

#include "platform/Variant.h"
#include "platform/dataset/ClientDataSet.h"

namespace quenza::dataset {

DataSetModel::DataSetModel(ClientDataSet *dataSet, QObject *parent)
    : QAbstractTableModel(parent)
    , m_dataSet(dataSet) {
    rebuildColumns();
    // The column list may change only between the begin and end calls, so that views drop their
    // old indexes before the count differs.
    const auto reset = [this] {
        beginResetModel();
        rebuildColumns();
        endResetModel();
    };
    connect(dataSet, &ClientDataSet::recordsChanged, this, reset);
    connect(dataSet, &ClientDataSet::activeChanged, this, reset);
    // Record numbers start at 1 and rows at 0, so record 3 refreshes row 2. The whole row is
    // announced, which also re-reads columns whose value depends on the changed field.
    connect(dataSet, &ClientDataSet::fieldChanged, this, [this] {
        const int row = m_dataSet->recNo() - 1;
        if (row >= 0 && row < rowCount() && !m_columns.isEmpty())
            Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    });
}

// With four fields and field 1 hidden the list is 0, 2, 3, so column 1 shows field 2. Visibility
// is read only here: a later setVisible shows up at the next reset.
void DataSetModel::rebuildColumns() {
    m_columns.clear();
    if (!m_dataSet)
        return;
    for (int i = 0; i < m_dataSet->fieldCount(); ++i)
        if (m_dataSet->field(i).visible())
            m_columns.append(i);
}

int DataSetModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || !m_dataSet ? 0 : m_dataSet->recordCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const {
    if (!m_dataSet || !index.isValid() || index.row() >= rowCount() || index.column() >= m_columns.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const QVariant value = m_dataSet->recordValue(index.row(), m_columns.at(index.column()));
    return variant::isEmpty(value) ? QVariant(QString()) : QVariant(variant::toText(value));
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !m_dataSet)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= m_columns.size())
        return {};
    return m_dataSet->field(m_columns.at(section)).displayLabel();
}

void DataSetModel::setCurrentRow(int row) {
    if (m_dataSet && m_dataSet->active())
        m_dataSet->setRecNo(row + 1);
}

} // namespace quenza::dataset
