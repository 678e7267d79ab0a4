#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>
#include <QWheelEvent>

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

// A drop-down list takes the mouse wheel only while it has the keyboard focus: in a scrolled page
// the wheel over an unfocused list scrolls the page instead of changing the list by accident.
class DropDownList final : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ currentIndex WRITE setCurrentIndex)

public:
    explicit DropDownList(QWidget *parent = nullptr)
        : QComboBox(parent) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent *event) override {
        if (hasFocus())
            QComboBox::wheelEvent(event);
        else
            event->ignore(); // goes on to the scrolled page
    }
};

// A spin box that, like the drop-down lists, takes the wheel only while it has the focus.
class SpinEdit final : public QSpinBox {
    Q_OBJECT

public:
    explicit SpinEdit(QWidget *parent = nullptr)
        : QSpinBox(parent) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent *event) override {
        if (hasFocus())
            QSpinBox::wheelEvent(event);
        else
            event->ignore();
    }
};

} // namespace quenza::transfer
