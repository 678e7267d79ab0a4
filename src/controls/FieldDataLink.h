#pragma once

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace quenza::controls {

// Connects one control to a field of the dataset behind a data source: it tells the control when
// the record or the field changes and when the dataset enters or leaves editing, and puts the
// dataset into edit state on the control's behalf. The control owns its link; the link only
// watches the data source, which may be freed at any time.
//
// Whether a data source edits automatically is read from its dynamic property "AutoEdit"
// (true when the property is not set), as the dataset layer's data source has no such setting.
class FieldDataLink final : public QObject {
    Q_OBJECT

public:
    explicit FieldDataLink(QObject *parent = nullptr);

    dataset::DataSource *dataSource() const { return m_dataSource; }
    void setDataSource(dataset::DataSource *source);
    const QString &fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);

    // The dataset behind the source, or null.
    dataset::ClientDataSet *dataSet() const;
    bool active() const;
    // The bound field of an open dataset, or null.
    dataset::Field *field() const;
    bool autoEdit() const;
    // The dataset is being edited or a record inserted.
    bool editing() const;
    // Puts an open, writable dataset into edit state when the source edits automatically; returns
    // whether the dataset is editing afterwards.
    bool edit();

    bool modified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

Q_SIGNALS:
    // The current record, the bound field's value, the dataset or the field name changed.
    void dataChanged();
    void editingChanged(bool editing);

private:
    void attach();

    QPointer<dataset::DataSource> m_dataSource;
    QString m_fieldName;
    bool m_modified = false;
    bool m_editing = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace quenza::controls
