/*
 * Edits of the lines end in changed(), which runs the list's handler at once or, while an update
 * is open, only sets a flag. The endUpdate() that brings the depth back to zero turns that flag
 * into a single call. Indexes are checked before the lines are touched, so a rejected call neither
 * alters the list nor notifies.
 */
#include "platform/StringList.h"

#include "platform/Errors.h"

namespace quenza {

StringList &StringList::operator=(const StringList &other) {
    if (this != &other) {
        // Copied before assign(), which may run the handler: it then finds the new lines together
        // with their rules.
        m_rules = other.m_rules;
        assign(other.m_lines);
    }
    return *this;
}

const QString &StringList::at(qsizetype index) const {
    checkIndex(index, m_lines.size());
    return m_lines.at(index);
}

qsizetype StringList::indexOf(const QString &text) const {
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qsizetype StringList::add(const QString &line) {
    m_lines.append(line);
    changed();
    return m_lines.size() - 1;
}

void StringList::insert(qsizetype index, const QString &line) {
    // One past the last line is allowed: with 3 lines, index 3 appends and index 4 raises.
    checkIndex(index, m_lines.size() + 1);
    m_lines.insert(index, line);
    changed();
}

void StringList::removeAt(qsizetype index) {
    checkIndex(index, m_lines.size());
    m_lines.removeAt(index);
    changed();
}

void StringList::set(qsizetype index, const QString &line) {
    checkIndex(index, m_lines.size());
    m_lines[index] = line;
    changed();
}

void StringList::clear() {
    if (m_lines.isEmpty())
        return;
    m_lines.clear();
    changed();
}

void StringList::assign(const QStringList &lines) {
    m_lines = lines;
    changed();
}

void StringList::endUpdate() {
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0 && m_changedDuringUpdate) {
        // Cleared before the handler runs, otherwise an empty beginUpdate()/endUpdate() pair
        // inside the handler would notify again.
        m_changedDuringUpdate = false;
        changed();
    }
}

void StringList::checkIndex(qsizetype index, qsizetype limit) const {
    if (index < 0 || index >= limit)
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void StringList::changed() {
    if (m_updateDepth > 0) {
        m_changedDuringUpdate = true;
        return;
    }
    if (m_onChange)
        m_onChange();
}

} // namespace quenza
