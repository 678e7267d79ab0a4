#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QString>

namespace quenza::transfer {

// Qt's edit, check box and drop-down list with their state also under the property names the
// window's handlers use (Text, Checked, ItemIndex), so tests and automation drive them by name.
class TextBox final : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)

public:
    using QLineEdit::QLineEdit;
};

class CheckBox final : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)

public:
    using QCheckBox::QCheckBox;
};

class DropDownList final : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ currentIndex WRITE setCurrentIndex)

public:
    using QComboBox::QComboBox;
};

} // namespace quenza::transfer
