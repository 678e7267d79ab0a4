#pragma once

#include "controls/FieldDataLink.h"
#include "platform/dataset/DataSource.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

// A combo box bound to a dataset field that shows a text and stores the matching code: item i of
// Items stands for entry i of Codigos. The field's value selects the item whose code it is (none
// when the value is not a code); choosing an item writes that item's code into the field, putting
// the dataset into edit state first. The notes form's priority box ("Alta", "Media", "Baja" for
// "0", "1", "2") is one.
class TDBCmbCodigoBox final : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(quenza::dataset::DataSource *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(QStringList Items READ Items WRITE setItems)
    Q_PROPERTY(QStringList Codigos READ Codigos WRITE setCodigos)
    Q_PROPERTY(ComboStyle Style READ Style WRITE setComboStyle)
    Q_PROPERTY(int ItemIndex READ currentIndex WRITE setCurrentIndex)
    Q_PROPERTY(QString Text READ currentText)

public:
    // DropDown: an editable text with a list; Simple: the same, the list always redrawn while
    // the selection changes; DropDownList: choose from the list only.
    enum ComboStyle { DropDown, Simple, DropDownList };
    Q_ENUM(ComboStyle)

    explicit TDBCmbCodigoBox(QWidget *parent = nullptr);

    quenza::dataset::DataSource *DataSource() const { return m_link.dataSource(); }
    void setDataSource(quenza::dataset::DataSource *source) { m_link.setDataSource(source); }
    const QString &DataField() const { return m_link.fieldName(); }
    void setDataField(const QString &name) { m_link.setFieldName(name); }
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    QStringList Items() const;
    void setItems(const QStringList &texts);
    const QStringList &Codigos() const { return m_codigos; }
    void setCodigos(const QStringList &codes);
    ComboStyle Style() const { return m_style; }
    void setComboStyle(ComboStyle style);

    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();
    // Writes the code of the selected item (or of the item whose text was typed) into the field.
    void updateRecord();
    void writeField(const QVariant &value);
    // Puts the dataset into edit state for a change by the user; false when it cannot be edited.
    bool beginChange();
    // Escape: the field gets back the value it had before the user's change.
    void undoChange();
    void itemChosen(int index);
    void textTyped();
    void updateReadOnly();
    bool fieldAccepts(QChar character) const;
    int selectedPosition() const;

    quenza::controls::FieldDataLink m_link;
    QStringList m_codigos;
    ComboStyle m_style = DropDown;
    bool m_readOnly = false;
    bool m_writing = false;
    QVariant m_valueBeforeChange;
    QPointer<QLineEdit> m_textPart;
};
