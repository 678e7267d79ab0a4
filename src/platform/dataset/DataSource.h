#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace quenza::dataset {

class ClientDataSet;
class Field;

// The link between a dataset and the data-aware controls that show it: controls watch the source,
// not the dataset, so a form can point all of them at another dataset at once. OnDataChange runs
// when the current record changes or one of its values changes (field null for the whole record).
class DataSource : public QObject {
    Q_OBJECT

public:
    explicit DataSource(QObject *parent = nullptr);

    ClientDataSet *DataSet() const { return m_dataSet; }
    void setDataSet(ClientDataSet *dataSet);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    std::function<void(DataSource &, Field *)> OnDataChange;
    std::function<void(DataSource &)> OnStateChange;

Q_SIGNALS:
    void dataSetChanged();
    void dataChanged(int fieldIndex); // -1: the whole record
    void stateChanged();

private:
    void notifyData(int fieldIndex);

    QPointer<ClientDataSet> m_dataSet;
    bool m_enabled = true;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace quenza::dataset
