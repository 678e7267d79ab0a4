#pragma once

#include "controls/FieldDataLink.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>

class QRadioButton;

// Simple data-aware editors: each shows one field of the current record of its data source and
// writes what the user types or ticks back into the field, putting the dataset in edit state
// first (an edit the dataset refuses is undone on screen).

// A one-line text edit.
class TZDBEdit final : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString Text READ text)

public:
    explicit TZDBEdit(QWidget *parent = nullptr);
    quenza::controls::FieldDataLink &link() { return m_link; }

private:
    void showField();
    void userEdited(const QString &text);

    quenza::controls::FieldDataLink m_link;
    bool m_writing = false;
};

// A multi-line text edit for a memo field.
class TZDBMemo final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TZDBMemo(QWidget *parent = nullptr);
    quenza::controls::FieldDataLink &link() { return m_link; }

private:
    void showField();
    void userEdited();

    quenza::controls::FieldDataLink m_link;
    bool m_writing = false;
};

// A check box storing ValueChecked or ValueUnchecked ("S"/"N").
class TZDBCheckBox final : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked)

public:
    explicit TZDBCheckBox(const QString &caption, QWidget *parent = nullptr);
    quenza::controls::FieldDataLink &link() { return m_link; }
    QString ValueChecked = QStringLiteral("S");
    QString ValueUnchecked = QStringLiteral("N");

private:
    void showField();
    void userClicked(bool checked);

    quenza::controls::FieldDataLink m_link;
};

// A group of radio buttons, one per item, storing the value of the chosen item.
class TZDBRadioGroup final : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex)

public:
    TZDBRadioGroup(const QString &caption, const QStringList &items, const QStringList &values,
                   QWidget *parent = nullptr);
    quenza::controls::FieldDataLink &link() { return m_link; }
    int ItemIndex() const;
    QRadioButton *button(int index) const { return m_buttons.value(index); }

private:
    void showField();
    void userChose(int index);

    quenza::controls::FieldDataLink m_link;
    QStringList m_values;
    QList<QRadioButton *> m_buttons;
};
