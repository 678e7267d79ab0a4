#pragma once

#include <QAbstractTableModel>
#include <QPointer>

namespace quenza::dataset {

class ClientDataSet;

// A table model over a client dataset, for grids: one column per visible field (header: the
// display label), one row per record. It follows the dataset's changes; selecting a row moves the
// dataset's cursor (setCurrentRow), as a data-aware grid does.
class DataSetModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit DataSetModel(ClientDataSet *dataSet, QObject *parent = nullptr);

    ClientDataSet *dataSet() const { return m_dataSet; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setCurrentRow(int row);

private:
    void rebuildColumns();
    QVariant valueAt(int row, int fieldIndex) const;

    QPointer<ClientDataSet> m_dataSet;
    QList<int> m_columns; // field index per column
};

} // namespace quenza::dataset
