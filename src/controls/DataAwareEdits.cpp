/*
 * Edit controls tied to a dataset field through a FieldDataLink. A dataChanged from the link makes
 * the control show the field; a user's action goes through store into the field, and the control
 * shows the field again when store refuses. The two directions must not feed each other, so
 * showing either blocks signals or, in the memo, raises m_writing, which also keeps the line edit
 * and memo from being reloaded while they store.
 */
#include "controls/DataAwareEdits.h"

#include "platform/Guarded.h"
#include "platform/dataset/Field.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>

using quenza::controls::FieldDataLink;

namespace {

QString fieldText(FieldDataLink &link) {
    const quenza::dataset::Field *field = link.field();
    return field ? field->asString().trimmed() : QString();
}

// Writes a value through the link; returns false when the dataset could not be put in edit state.
bool store(FieldDataLink &link, const QVariant &value) {
    quenza::dataset::Field *field = link.field();
    // The edit request comes last, so a missing or read-only field never puts the dataset into
    // edit state.
    if (!field || field->readOnly() || !link.edit())
        return false;
    field->setValue(value);
    return true;
}

} // namespace

TZDBEdit::TZDBEdit(QWidget *parent)
    : QLineEdit(parent) {
    connect(&m_link, &FieldDataLink::dataChanged, this, [this] {
        // A reload while storing would replace the text under the user's cursor, and its trimming
        // would drop a blank just typed.
        if (!m_writing)
            showField();
    });
    // textEdited fires for typing only, not for setText.
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString &text) { quenza::runGuarded([this, &text] { userEdited(text); }); });
}

void TZDBEdit::showField() {
    const QSignalBlocker blocker(this);
    setText(fieldText(m_link));
}

void TZDBEdit::userEdited(const QString &text) {
    bool stored = false;
    try {
        const QScopedValueRollback writing(m_writing, true);
        // Emptied text is stored as a null value, not as an empty string.
        stored = store(m_link, text.isEmpty() ? QVariant() : QVariant(text));
    } catch (...) {
        // By now the rollback has restored m_writing. The field's value is shown again before the
        // exception passes on to runGuarded.
        showField();
        throw;
    }
    if (!stored)
        showField();
}

TZDBMemo::TZDBMemo(QWidget *parent)
    : QPlainTextEdit(parent) {
    connect(&m_link, &FieldDataLink::dataChanged, this, [this] {
        if (!m_writing)
            showField();
    });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Unlike textEdited, textChanged also fires for setPlainText, so the flag is what tells
        // typing from showField.
        if (!m_writing)
            quenza::runGuarded([this] { userEdited(); });
    });
}

void TZDBMemo::showField() {
    const QScopedValueRollback writing(m_writing, true);
    const quenza::dataset::Field *field = m_link.field();
    // Not trimmed, unlike the line edit: blanks and line breaks at the ends belong to the memo.
    setPlainText(field ? field->asString() : QString());
}

void TZDBMemo::userEdited() {
    bool stored = false;
    try {
        const QScopedValueRollback writing(m_writing, true);
        const QString text = toPlainText();
        stored = store(m_link, text.isEmpty() ? QVariant() : QVariant(text));
    } catch (...) {
        showField();
        throw;
    }
    if (!stored)
        showField();
}

TZDBCheckBox::TZDBCheckBox(const QString &caption, QWidget *parent)
    : QCheckBox(caption, parent) {
    connect(&m_link, &FieldDataLink::dataChanged, this, &TZDBCheckBox::showField);
    connect(this, &QCheckBox::clicked, this,
            [this](bool checked) { quenza::runGuarded([this, checked] { userClicked(checked); }); });
}

void TZDBCheckBox::showField() {
    const QSignalBlocker blocker(this);
    // Anything other than ValueChecked shows as unchecked, including an empty or missing field.
    setChecked(fieldText(m_link) == ValueChecked);
}

void TZDBCheckBox::userClicked(bool checked) {
    // The box has already changed by the time clicked arrives, so a refusal has to set it back.
    if (!store(m_link, checked ? ValueChecked : ValueUnchecked))
        showField();
}

TZDBRadioGroup::TZDBRadioGroup(const QString &caption, const QStringList &items, const QStringList &values,
                               QWidget *parent)
    : QGroupBox(caption, parent)
    , m_values(values) {
    auto *layout = new QHBoxLayout(this);
    for (qsizetype index = 0; index < items.size(); ++index) {
        auto *button = new QRadioButton(items.at(index), this);
        m_buttons.append(button);
        layout->addWidget(button);
        connect(button, &QRadioButton::clicked, this,
                [this, index] { quenza::runGuarded([this, index] { userChose(int(index)); }); });
    }
    connect(&m_link, &FieldDataLink::dataChanged, this, &TZDBRadioGroup::showField);
}

int TZDBRadioGroup::ItemIndex() const {
    for (qsizetype index = 0; index < m_buttons.size(); ++index) {
        if (m_buttons.at(index)->isChecked())
            return int(index);
    }
    return -1;
}

void TZDBRadioGroup::showField() {
    // A value outside the list gives -1, which matches no button and leaves the whole group clear.
    const int chosen = int(m_values.indexOf(fieldText(m_link)));
    for (qsizetype index = 0; index < m_buttons.size(); ++index) {
        QRadioButton *button = m_buttons.at(index);
        const QSignalBlocker blocker(button);
        // An auto-exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while the state is set.
        button->setAutoExclusive(false);
        button->setChecked(index == chosen);
        button->setAutoExclusive(true);
    }
}

void TZDBRadioGroup::userChose(int index) {
    // Items and values are paired by position, so the two lists must be in the same order.
    if (!store(m_link, m_values.value(index)))
        showField();
}
