#pragma once

#include "platform/dataset/DataPacket.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace quenza::dataset {

class ClientDataSet;

enum class FieldKind { Data, Calculated, Lookup };

// One field (column) of a client dataset. The field holds its definition; its value is read from
// and written to the dataset's current record (or the record being edited or inserted). Writing a
// value converts it to the field's kind and cuts text to the field's size, as the original does.
class Field {
public:
    Field(ClientDataSet &dataSet, FieldDef definition, FieldKind kind, int index);

    const QString &fieldName() const { return m_definition.name; }
    const FieldDef &definition() const { return m_definition; }
    FieldType dataType() const { return m_definition.type; }
    int size() const { return m_definition.size; }
    bool required() const { return m_definition.required; }
    void setRequired(bool required) { m_definition.required = required; }
    FieldKind kind() const { return m_kind; }
    int index() const { return m_index; }

    // The caption of the field's column; the field name unless set.
    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_definition.name : m_displayLabel; }
    void setDisplayLabel(const QString &label) { m_displayLabel = label; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // A lookup field shows `lookupResultField` of the record of `lookupDataSet` whose
    // `lookupKeyField` equals this dataset's `keyField`.
    void setLookup(ClientDataSet *lookupDataSet, const QString &keyField, const QString &lookupKeyField,
                   const QString &lookupResultField);

    QVariant value() const;
    // For a lookup field: the result for a given key value (Null when nothing matches).
    QVariant lookupResult(const QVariant &key) const;
    const QString &keyField() const { return m_keyField; }
    void setValue(const QVariant &value);
    bool isNull() const;
    void clear();

    QString asString() const;
    void setAsString(const QString &text) { setValue(text); }
    qint64 asInteger() const;
    double asFloat() const;
    QDateTime asDateTime() const;
    bool asBoolean() const;

    ClientDataSet &dataSet() const { return m_dataSet; }

    // Converts a value to the kind this field stores (Null stays Null); raises ConversionError.
    QVariant coerce(const QVariant &value) const;

private:
    ClientDataSet &m_dataSet;
    FieldDef m_definition;
    FieldKind m_kind;
    int m_index;
    QString m_displayLabel;
    bool m_visible = true;
    bool m_readOnly = false;
    ClientDataSet *m_lookupDataSet = nullptr;
    QString m_keyField;
    QString m_lookupKeyField;
    QString m_lookupResultField;
};

} // namespace quenza::dataset
