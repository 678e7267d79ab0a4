#pragma once

#include "controls/FieldDataLink.h"
#include "platform/dataset/DataSource.h"

#include <QString>
#include <QToolButton>

// The date-picker button: a click opens the calendar dialog (TQuenzaDate) and keeps the chosen
// date, as text in the short date format, in Fecha ("Unknown" after a cancel). Bound to a date
// field through DataSource and DatField, it writes the date into the field as well.
//
// Owners react to OnClick, which the button emits after Fecha is set (the button's own `clicked`
// runs the picking sequence).
class TZsFecha final : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString Fecha READ Fecha WRITE setFecha)
    Q_PROPERTY(QString DatField READ DatField WRITE setDatField)
    Q_PROPERTY(quenza::dataset::DataSource *DataSource READ DataSource WRITE setDataSource)

public:
    explicit TZsFecha(QWidget *owner = nullptr);

    const QString &Fecha() const { return m_fecha; }
    void setFecha(const QString &text) { m_fecha = text; }
    const QString &DatField() const { return m_link.fieldName(); }
    void setDatField(const QString &name) { m_link.setFieldName(name); }
    quenza::dataset::DataSource *DataSource() const { return m_link.dataSource(); }
    void setDataSource(quenza::dataset::DataSource *source) { m_link.setDataSource(source); }

    // The picking sequence of a click, then OnClick.
    void Click();

Q_SIGNALS:
    void OnClick();

private:
    QString startingText() const;
    void storeInField(const QString &text);

    QString m_fecha;
    quenza::controls::FieldDataLink m_link;
};
