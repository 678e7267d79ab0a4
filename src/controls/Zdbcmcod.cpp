/*
 * Keeps a combo box and a dataset field in step through a list of codes. From field to box,
 * showField looks the value up among the codes and selects that position; from box to field,
 * updateRecord turns the selected or typed text into its code and writes it. A user's change
 * follows a fixed order: beginChange enters edit state and saves the old value, updateRecord
 * writes, and the link is then marked modified, which undoChange and focusOutEvent rely on.
 */
#include "controls/Zdbcmcod.h"

#include "platform/FormatSettings.h"
#include "platform/Guarded.h"
#include "platform/Variant.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>

using quenza::dataset::FieldType;

TDBCmbCodigoBox::TDBCmbCodigoBox(QWidget *parent)
    : QComboBox(parent) {
    setObjectName(QStringLiteral("DBCmbCodigoBox"));
    // Enter on a typed text would otherwise add an item that has no matching code.
    setInsertPolicy(QComboBox::NoInsert);
    connect(&m_link, &quenza::controls::FieldDataLink::dataChanged, this, [this] {
        if (!m_writing)
            quenza::runGuarded([this] { showField(); });
    });
    connect(&m_link, &quenza::controls::FieldDataLink::editingChanged, this, [this] { updateReadOnly(); });
    connect(this, &QComboBox::activated, this,
            [this](int index) { quenza::runGuarded([this, index] { itemChosen(index); }); });
    setComboStyle(DropDown);
}

void TDBCmbCodigoBox::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    updateReadOnly();
}

QStringList TDBCmbCodigoBox::Items() const {
    QStringList texts;
    for (int index = 0; index < count(); ++index)
        texts.append(itemText(index));
    return texts;
}

void TDBCmbCodigoBox::setItems(const QStringList &texts) {
    {
        const QSignalBlocker blocker(this);
        clear();
        addItems(texts);
    }
    showField();
}

void TDBCmbCodigoBox::setCodigos(const QStringList &codes) {
    m_codigos = codes;
    showField();
}

void TDBCmbCodigoBox::setComboStyle(ComboStyle style) {
    m_style = style;
    setEditable(style != DropDownList);
    // Each change to an editable style makes a new text part.
    if (lineEdit() && lineEdit() != m_textPart) {
        // Going between DropDown and Simple keeps the same text part; the comparison prevents a
        // second connection to it.
        m_textPart = lineEdit();
        connect(m_textPart, &QLineEdit::textEdited, this, quenza::guarded(this, &TDBCmbCodigoBox::textTyped));
    }
    updateReadOnly();
    showField();
}

void TDBCmbCodigoBox::showField() {
    int position = -1;
    if (const quenza::dataset::Field *field = m_link.field()) {
        // Codes are matched regardless of letter case, as the suite's text lists match their entries.
        const QString value = field->asString();
        // The shorter list sets the limit, so texts and codes may be assigned in either order.
        // With codes "0", "1", "2" the value "1" gives position 1; of equal codes the first wins.
        for (int index = 0; index < m_codigos.size() && index < count() && position < 0; ++index)
            if (m_codigos[index].compare(value, Qt::CaseInsensitive) == 0)
                position = index;
    }
    const QSignalBlocker blocker(this);
    setCurrentIndex(position);
    if (position < 0 && lineEdit())
        lineEdit()->clear();
}

int TDBCmbCodigoBox::selectedPosition() const {
    if (!lineEdit())
        return currentIndex();
    // Typing does not move the current index, so the text decides. The whole text must match, in
    // either letter case: "media" finds "Media", "Med" gives -1.
    return findText(lineEdit()->text(), Qt::MatchFixedString);
}

void TDBCmbCodigoBox::writeField(const QVariant &value) {
    quenza::dataset::Field *field = m_link.field();
    if (!field || !m_link.editing())
        return;
    // Keeps dataChanged from running showField during the box's own write: a half-typed "Med"
    // writes null, and showing that would clear the text being typed. The flag is restored even if
    // setValue throws.
    const QScopedValueRollback<bool> writing(m_writing, true);
    field->setValue(value);
}

void TDBCmbCodigoBox::updateRecord() {
    // value() returns empty text for position -1 or an item beyond the codes, and an empty code is
    // stored as null.
    const QString code = m_codigos.value(selectedPosition());
    writeField(code.isEmpty() ? quenza::variant::null() : QVariant(code));
}

bool TDBCmbCodigoBox::beginChange() {
    if (m_readOnly || !m_link.edit())
        return false;
    // Only the first change saves the old value: with the field at "0", later keystrokes find the
    // link modified, so Escape still brings back "0".
    if (!m_link.modified())
        if (const quenza::dataset::Field *field = m_link.field())
            m_valueBeforeChange = field->value();
    return true;
}

void TDBCmbCodigoBox::undoChange() {
    if (m_link.modified())
        writeField(m_valueBeforeChange);
    m_link.setModified(false);
    showField();
}

void TDBCmbCodigoBox::itemChosen(int index) {
    if (!beginChange()) {
        hidePopup();
        showField();
        return;
    }
    {
        // The list may have shown the field again when it closed.
        const QSignalBlocker blocker(this);
        setCurrentIndex(index);
    }
    updateRecord();
    m_link.setModified(true);
}

void TDBCmbCodigoBox::textTyped() {
    if (!beginChange()) {
        showField();
        return;
    }
    updateRecord();
    m_link.setModified(true);
}

void TDBCmbCodigoBox::updateReadOnly() {
    if (lineEdit())
        lineEdit()->setReadOnly(m_readOnly || !m_link.editing());
}

bool TDBCmbCodigoBox::fieldAccepts(QChar character) const {
    const quenza::dataset::Field *field = m_link.field();
    if (!field)
        return true;
    const bool sign = character == QLatin1Char('+') || character == QLatin1Char('-');
    switch (field->dataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
        return character.isDigit() || sign;
    case FieldType::Float:
        return character.isDigit() || sign || character == quenza::formatSettings().decimalSeparator ||
               character == QLatin1Char('e') || character == QLatin1Char('E');
    default:
        return true;
    }
}

void TDBCmbCodigoBox::keyPressEvent(QKeyEvent *event) {
    bool handled = false;
    quenza::runGuarded([&] {
        const int key = event->key();
        if (key == Qt::Key_Escape) {
            undoChange();
            if (lineEdit())
                lineEdit()->selectAll();
            handled = true;
            return;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            handled = !beginChange();
            return;
        }
        const QString text = event->text();
        const bool printable = !text.isEmpty() && text.at(0).isPrint();
        if (printable && !fieldAccepts(text.at(0))) {
            QApplication::beep();
            handled = true;
            return;
        }
        // The text part is read-only until the dataset is in edit state, so editing starts before
        // the base class handles the key. Backspace, paste and cut carry no printable text and are
        // therefore named.
        if (printable || key == Qt::Key_Backspace || event->matches(QKeySequence::Paste) ||
            event->matches(QKeySequence::Cut))
            beginChange();
    });
    if (handled)
        event->accept();
    else
        QComboBox::keyPressEvent(event);
}

void TDBCmbCodigoBox::showPopup() {
    quenza::runGuarded([this] { beginChange(); });
    QComboBox::showPopup();
}

void TDBCmbCodigoBox::hidePopup() {
    QComboBox::hidePopup();
    if (!m_link.modified())
        quenza::runGuarded([this] { showField(); });
}

void TDBCmbCodigoBox::focusOutEvent(QFocusEvent *event) {
    QComboBox::focusOutEvent(event);
    quenza::runGuarded([this] {
        try {
            if (m_link.modified())
                updateRecord();
        } catch (...) {
            if (lineEdit())
                lineEdit()->selectAll();
            // The box takes the focus back with its text selected, and the error goes on to
            // runGuarded.
            setFocus();
            throw;
        }
    });
}
