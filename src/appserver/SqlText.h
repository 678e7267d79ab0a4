#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quenza::appserver {

// One lexical unit of a command text. Literals and quoted identifiers keep their quotes in
// `text`; comments and white space are dropped, `spaceBefore` remembers whether any stood there.
struct SqlToken {
    enum class Kind { Word, Number, Literal, QuotedName, Placeholder, Symbol, Semicolon };
    Kind kind = Kind::Symbol;
    QString text;
    bool spaceBefore = false;

    bool isWord(QLatin1StringView word) const {
        return kind == Kind::Word && text.compare(word, Qt::CaseInsensitive) == 0;
    }
};

// Splits a command text into tokens the way both database engines read it: '...' literals with
// doubled quotes, PostgreSQL's E'...' and $tag$...$tag$ literals, "..." names, -- and /* */
// comments, :NAME placeholders (a PostgreSQL cast "::" is no placeholder). Raises DatabaseError on
// an unterminated literal, name or comment.
QList<SqlToken> tokenizeSql(const QString &text);

// A client's command text made ready for the driver: exactly one statement, its named
// placeholders turned into positional ones, the legacy "a *= b" outer-join notation turned into
// a LEFT OUTER JOIN that SQLite and PostgreSQL understand.
class SqlStatement {
public:
    // Raises DatabaseError when the text is empty, holds more than one statement (a single
    // trailing semicolon is allowed) or uses the legacy outer join in a form that cannot be
    // rewritten (only two tables in FROM, conditions joined by AND).
    static SqlStatement prepare(const QString &commandText);

    const QString &text() const { return m_text; }
    // Placeholder names in order of appearance, upper case; a name used twice appears twice.
    const QStringList &placeholders() const { return m_placeholders; }
    // The first word, upper case ("SELECT", "UPDATE", ...).
    const QString &verb() const { return m_verb; }
    // Every unquoted word and quoted name of the statement, upper case, without repeats.
    const QStringList &names() const { return m_names; }

    bool returnsRows() const;

private:
    QString m_text;
    QStringList m_placeholders;
    QString m_verb;
    QStringList m_names;
};

} // namespace quenza::appserver
