#pragma once

#include "platform/DelimitedText.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

namespace quenza {

// A list of texts, as the platform's string lists: the lines can be read and written as line text
// (each line followed by CR LF), comma text and delimited text (rules in DelimitedText.h), and a
// change handler runs after every single change.
//
// Change notification: the handler set with setOnChange() runs after each add, insert, removal,
// clear of a non-empty list, edit of a line and replacement of the whole list (assign, setText,
// setCommaText, setDelimitedText and copy-assignment count as one change each). Between
// beginUpdate() and the matching endUpdate() notifications are held back; the outermost
// endUpdate() then runs the handler once if anything changed meanwhile. The handler belongs to the
// list it was set on: copying a list copies its lines and delimited-text rules, never the handler,
// and assigning to a list notifies that list's own handler.
//
// An index outside the list raises quenza::Error "List index out of bounds (n)".
class StringList {
public:
    using ChangeHandler = std::function<void()>;

    StringList() = default;
    StringList(std::initializer_list<QString> lines)
        : m_lines(lines) {}
    explicit StringList(QStringList lines)
        : m_lines(std::move(lines)) {}
    StringList(const StringList &other)
        : m_lines(other.m_lines)
        , m_rules(other.m_rules) {}
    StringList &operator=(const StringList &other);

    void setOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }

    qsizetype count() const { return m_lines.size(); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    const QString &at(qsizetype index) const;
    const QString &operator[](qsizetype index) const { return at(index); }
    const QStringList &lines() const { return m_lines; }
    QStringList::const_iterator begin() const { return m_lines.cbegin(); }
    QStringList::const_iterator end() const { return m_lines.cend(); }
    // Position of the first line equal to `text` regardless of letter case; -1 when there is none.
    qsizetype indexOf(const QString &text) const;

    // Appends a line and returns its index.
    qsizetype add(const QString &line);
    void insert(qsizetype index, const QString &line);
    void removeAt(qsizetype index);
    // Replaces the line at `index` (the edit of one line).
    void set(qsizetype index, const QString &line);
    void clear();
    // Replaces every line at once.
    void assign(const QStringList &lines);

    QString text() const { return joinLineText(m_lines); }
    void setText(const QString &text) { assign(splitLineText(text)); }
    QString commaText() const { return joinCommaText(m_lines); }
    void setCommaText(const QString &text) { assign(splitCommaText(text)); }

    // The delimiter, quote and strictness used by delimitedText(); by default ',', '"' and not
    // strict, which makes delimited text the same as comma text.
    const DelimitedTextRules &delimitedTextRules() const { return m_rules; }
    void setDelimiter(QChar delimiter) { m_rules.delimiter = delimiter; }
    void setQuoteChar(QChar quote) { m_rules.quoteChar = quote; }
    void setStrictDelimiter(bool strict) { m_rules.strictDelimiter = strict; }
    QString delimitedText() const { return joinDelimitedText(m_lines, m_rules); }
    void setDelimitedText(const QString &text) { assign(splitDelimitedText(text, m_rules)); }

    void beginUpdate() { ++m_updateDepth; }
    void endUpdate();

    // Holds notifications back for the lifetime of the block (beginUpdate/endUpdate).
    class UpdateBlock {
    public:
        explicit UpdateBlock(StringList &list)
            : m_list(list) {
            m_list.beginUpdate();
        }
        ~UpdateBlock() { m_list.endUpdate(); }
        UpdateBlock(const UpdateBlock &) = delete;
        UpdateBlock &operator=(const UpdateBlock &) = delete;

    private:
        StringList &m_list;
    };

private:
    void checkIndex(qsizetype index, qsizetype limit) const;
    void changed();

    QStringList m_lines;
    DelimitedTextRules m_rules;
    ChangeHandler m_onChange;
    int m_updateDepth = 0;
    bool m_changedDuringUpdate = false;
};

} // namespace quenza
