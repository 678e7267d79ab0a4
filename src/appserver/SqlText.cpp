/*
 * Turns a client's command text into a single statement with "?" parameters. tokenizeSql cuts the
 * text into tokens, keeping literals and quoted names whole so that marks inside them mean nothing
 * to later steps. SqlStatement::prepare then checks that there is exactly one statement, has "*="
 * joins rewritten, and joins the tokens again while collecting placeholders and names. Text that
 * cannot be handled raises a DatabaseError through refused.
 */
#include "appserver/SqlText.h"

#include "platform/Errors.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace quenza::appserver {

namespace {

using Kind = SqlToken::Kind;

bool isNameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
// "$" may continue a name but not start one, so a "$" at the start of a token is left for the
// dollar-quote test.
bool isNamePart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Builds the error without throwing it; the callers write the throw themselves.
DatabaseError refused(const QString &why) {
    return DatabaseError(QStringLiteral("Sentencia SQL rechazada: ") + why);
}

// Reads a quoted run starting at `start` (the opening quote); a doubled quote stands for one.
qsizetype quotedEnd(const QString &text, qsizetype start) {
    // Serves both quote marks, since it closes on whichever character it opened with. For 'a''b'
    // it steps over the doubled quote and returns 6, the index just past the closing one.
    const QChar quote = text.at(start);
    for (qsizetype i = start + 1; i < text.size(); ++i) {
        if (text.at(i) != quote)
            continue;
        if (i + 1 < text.size() && text.at(i + 1) == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    throw refused(quote == QLatin1Char('\'') ? QStringLiteral("literal sin cerrar")
                                             : QStringLiteral("nombre entre comillas sin cerrar"));
}

// PostgreSQL's E'...' literal, where a backslash escapes the character after it.
qsizetype escapedEnd(const QString &text, qsizetype start) {
    // `start` is the quote, not the E before it.
    for (qsizetype i = start + 1; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\')) {
            // Skips the escaped character, so the quote in \' does not end the literal.
            ++i;
        } else if (text.at(i) == QLatin1Char('\'')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\'')) {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    throw refused(QStringLiteral("literal sin cerrar"));
}

// PostgreSQL's $tag$...$tag$ literal: the end of the literal starting at `start`, or 0 when the
// text there opens none ("$1" is a positional parameter).
qsizetype dollarQuoteEnd(const QString &text, qsizetype start) {
    qsizetype tagEnd = start + 1;
    if (tagEnd < text.size() && isNameStart(text.at(tagEnd))) {
        while (tagEnd < text.size() && (text.at(tagEnd).isLetterOrNumber() || text.at(tagEnd) == QLatin1Char('_')))
            ++tagEnd;
    }
    // In "$1" the character after "$" is neither a tag letter nor a second "$", so the answer is
    // 0. "$$" passes with an empty tag.
    if (tagEnd >= text.size() || text.at(tagEnd) != QLatin1Char('$'))
        return 0;
    // The delimiter includes both dollar signs and the search starts after the opening one. In
    // $q$a$q$ the delimiter is "$q$", found again at 4, so the literal ends at 7.
    const QString delimiter = text.mid(start, tagEnd - start + 1);
    const qsizetype close = text.indexOf(delimiter, tagEnd + 1);
    if (close < 0)
        throw refused(QStringLiteral("literal sin cerrar"));
    return close + delimiter.size();
}

// Depth-0 positions of a token list, so that parenthesised sub-expressions are skipped.
template <typename Visit> void atTopLevel(const QList<SqlToken> &tokens, qsizetype from, qsizetype to, Visit visit) {
    // The parentheses themselves are not passed to `visit`, which returns false to stop the walk.
    int depth = 0;
    for (qsizetype i = from; i < to; ++i) {
        const SqlToken &token = tokens.at(i);
        if (token.kind == Kind::Symbol && token.text == QLatin1String("("))
            ++depth;
        else if (token.kind == Kind::Symbol && token.text == QLatin1String(")"))
            --depth;
        else if (depth == 0 && !visit(i))
            return;
    }
}

std::optional<qsizetype> findTopLevelWord(const QList<SqlToken> &tokens, qsizetype from, qsizetype to,
                                          std::initializer_list<QLatin1StringView> words) {
    // Holds the first match outside parentheses, so the FROM of a subquery in the select list is
    // passed over. It stays empty when no word matches.
    std::optional<qsizetype> found;
    atTopLevel(tokens, from, to, [&](qsizetype i) {
        for (const QLatin1StringView word : words) {
            if (tokens.at(i).isWord(word)) {
                found = i;
                return false;
            }
        }
        return true;
    });
    return found;
}

using TokenRange = QList<SqlToken>;

QList<TokenRange> splitTopLevel(const QList<SqlToken> &tokens, qsizetype from, qsizetype to,
                                const std::function<bool(const SqlToken &)> &isSeparator) {
    // Starts with one empty part, so the result has at least one even for an empty range.
    // Separators are dropped, and those inside parentheses do not split: "a, f(b, c)" gives two
    // parts.
    QList<TokenRange> parts{TokenRange{}};
    int depth = 0;
    for (qsizetype i = from; i < to; ++i) {
        const SqlToken &token = tokens.at(i);
        if (token.kind == Kind::Symbol && token.text == QLatin1String("("))
            ++depth;
        else if (token.kind == Kind::Symbol && token.text == QLatin1String(")"))
            --depth;
        if (depth == 0 && isSeparator(token))
            parts.append(TokenRange{});
        else
            parts.last().append(token);
    }
    return parts;
}

// The third value asks for a space before the word, so inserted keywords do not run into the
// preceding token.
SqlToken word(const QString &text) {
    return {Kind::Word, text, true};
}

void append(QList<SqlToken> &out, const TokenRange &range) {
    for (qsizetype i = 0; i < range.size(); ++i) {
        SqlToken token = range.at(i);
        // The first token gets a space because its new neighbour may differ from the one in the
        // original text; the others keep their spacing, so "x.c" stays together.
        if (i == 0)
            token.spaceBefore = true;
        out.append(token);
    }
}

// The qualifier of "alias.column" (or empty for a bare column).
QString qualifierOf(const TokenRange &side) {
    // Accepts exactly name, dot, name. Longer sides, such as schema.table.column or an expression,
    // end in the refusal below.
    if (side.size() == 3 && side.at(0).kind == Kind::Word && side.at(1).text == QLatin1String(".") &&
        side.at(2).kind == Kind::Word)
        return side.at(0).text.toUpper();
    // A bare column yields an empty qualifier, which the caller accepts on the right of the mark
    // but refuses on the left, where it must name a table.
    if (side.size() == 1 && side.at(0).kind == Kind::Word)
        return {};
    throw refused(QStringLiteral("combinación externa \"*=\" sobre algo que no es una columna"));
}

// Rewrites "FROM a x, b y WHERE ... x.c *= y.c AND ..." into "FROM a x LEFT OUTER JOIN b y ON
// x.c = y.c WHERE ...". The table on the star side keeps all its rows, as in the legacy notation.
QList<SqlToken> rewriteLegacyOuterJoin(const QList<SqlToken> &tokens) {
    const auto isOuterMark = [](const SqlToken &t) { return t.kind == Kind::Symbol && t.text == QLatin1String("*="); };
    // Checked first, so statements without the mark, including those that are not SELECT, come
    // back unchanged.
    if (std::none_of(tokens.begin(), tokens.end(), isOuterMark))
        return tokens;
    const auto unsupported = [] {
        return refused(QStringLiteral("combinación externa \"*=\" solo se admite entre dos tablas unidas por AND"));
    };
    if (tokens.isEmpty() || !tokens.first().isWord(QLatin1StringView("SELECT")))
        throw unsupported();
    const auto from = findTopLevelWord(tokens, 0, tokens.size(), {QLatin1StringView("FROM")});
    if (!from)
        throw unsupported();
    const auto where = findTopLevelWord(tokens, *from + 1, tokens.size(), {QLatin1StringView("WHERE")});
    if (!where)
        throw unsupported();
    // The conditions end at the first of these clauses or, without one, at the end of the text.
    const qsizetype end =
        findTopLevelWord(tokens, *where + 1, tokens.size(),
                         {QLatin1StringView("GROUP"), QLatin1StringView("ORDER"), QLatin1StringView("HAVING"),
                          QLatin1StringView("UNION"), QLatin1StringView("LIMIT")})
            .value_or(tokens.size());

    // A mark anywhere but in the conditions of WHERE (the select list, FROM, ORDER BY) is no join
    // this can rewrite; so every mark is in a condition below, and one side is always preserved.
    if (std::any_of(tokens.begin(), tokens.begin() + *where, isOuterMark) ||
        std::any_of(tokens.begin() + end, tokens.end(), isOuterMark))
        throw unsupported();

    const QList<TokenRange> tables = splitTopLevel(tokens, *from + 1, *where, [](const SqlToken &t) {
        return t.kind == Kind::Symbol && t.text == QLatin1String(",");
    });
    if (tables.size() != 2)
        throw unsupported();
    const auto aliasOf = [&](const TokenRange &table) {
        // Allows "a", "a x" and "a AS x", and takes the last token as the alias, which for "a" is
        // the table name itself. "s.a x" has four tokens and is refused.
        if (table.isEmpty() || table.size() > 3 || table.first().kind != Kind::Word)
            throw unsupported();
        return table.last().text.toUpper();
    };
    const QString aliases[2] = {aliasOf(tables.at(0)), aliasOf(tables.at(1))};

    // The conditions are moved one by one, which keeps the meaning only when AND joins them. An OR
    // inside parentheses is allowed, as it stays within one condition.
    if (findTopLevelWord(tokens, *where + 1, end, {QLatin1StringView("OR")}))
        throw unsupported();
    // This also cuts "x.d BETWEEN 1 AND 2" in two, but both halves go to otherConditions in order
    // and are joined again with AND, which restores the text.
    const QList<TokenRange> conditions =
        splitTopLevel(tokens, *where + 1, end, [](const SqlToken &t) { return t.isWord(QLatin1StringView("AND")); });

    QList<TokenRange> joinConditions;
    QList<TokenRange> otherConditions;
    // Index of the table that keeps all its rows, or -1 until the first mark is seen.
    int preserved = -1;
    for (const TokenRange &condition : conditions) {
        const auto mark = std::find_if(condition.begin(), condition.end(), isOuterMark);
        if (mark == condition.end()) {
            otherConditions.append(condition);
            continue;
        }
        const qsizetype at = mark - condition.begin();
        const TokenRange left = condition.mid(0, at);
        const TokenRange right = condition.mid(at + 1);
        const QString qualifier = qualifierOf(left);
        // Called only for its check: it throws when the right side is not a column.
        qualifierOf(right);
        const int side = qualifier == aliases[0] ? 0 : qualifier == aliases[1] ? 1 : -1;
        // The left side must name one of the two tables, and every mark must preserve the same
        // one, since a single LEFT JOIN cannot preserve both.
        if (side < 0 || (preserved >= 0 && side != preserved))
            throw unsupported();
        preserved = side;
        // Builds "x.c = y.c" from "x.c *= y.c".
        TokenRange equal = left;
        equal.append({Kind::Symbol, QStringLiteral("="), true});
        append(equal, right);
        joinConditions.append(equal);
    }

    QList<SqlToken> out = tokens.mid(0, *from);
    out.append(word(QStringLiteral("FROM")));
    // The preserved table goes to the left of the join whatever its place in the list: with "FROM
    // a x, b y WHERE y.c *= x.c" the index is 1 and the result begins "FROM b y LEFT OUTER JOIN a
    // x".
    append(out, tables.at(preserved));
    for (const char *keyword : {"LEFT", "OUTER", "JOIN"})
        out.append(word(QString::fromLatin1(keyword)));
    append(out, tables.at(1 - preserved));
    out.append(word(QStringLiteral("ON")));
    for (qsizetype i = 0; i < joinConditions.size(); ++i) {
        if (i > 0)
            out.append(word(QStringLiteral("AND")));
        append(out, joinConditions.at(i));
    }
    // Conditions without a mark stay in WHERE and so filter the joined rows instead of deciding
    // which rows match. When there are none, no WHERE is written.
    for (qsizetype i = 0; i < otherConditions.size(); ++i) {
        out.append(word(i == 0 ? QStringLiteral("WHERE") : QStringLiteral("AND")));
        append(out, otherConditions.at(i));
    }
    for (qsizetype i = end; i < tokens.size(); ++i)
        out.append(tokens.at(i));
    return out;
}

} // namespace

// The order of the branches matters, because several tokens begin with the same character and the
// first test that fits takes it. Each pass moves `i` forward, either through emit or past a blank
// or comment.
QList<SqlToken> tokenizeSql(const QString &text) {
    QList<SqlToken> tokens;
    bool space = false;
    qsizetype i = 0;
    // Hands the pending space to the token and clears it, then moves `i` to the token's end.
    const auto emit = [&](Kind kind, qsizetype start, qsizetype end) {
        tokens.append({kind, text.mid(start, end - start), space});
        space = false;
        i = end;
    };
    while (i < text.size()) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (c.isSpace()) {
            space = true;
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), i);
            // A line comment with no line end after it runs to the end of the text. Like a block
            // comment it counts as a space, so the words around it stay apart.
            i = lineEnd < 0 ? text.size() : lineEnd + 1;
            space = true;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
            if (close < 0)
                throw refused(QStringLiteral("comentario sin cerrar"));
            i = close + 2;
            space = true;
        } else if (c == QLatin1Char('\'')) {
            emit(Kind::Literal, i, quotedEnd(text, i));
        } else if (c == QLatin1Char('"')) {
            emit(Kind::QuotedName, i, quotedEnd(text, i));
        } else if (c == QLatin1Char(';')) {
            emit(Kind::Semicolon, i, i + 1);
        } else if (c == QLatin1Char(':') && next == QLatin1Char(':')) {
            // Taken before the placeholder test, so the cast in "x::date" is not read as a
            // parameter named "date".
            emit(Kind::Symbol, i, i + 2);
        } else if (c == QLatin1Char(':') && isNameStart(next)) {
            qsizetype end = i + 1;
            while (end < text.size() && isNamePart(text.at(end)))
                ++end;
            emit(Kind::Placeholder, i, end);
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && next == QLatin1Char('\'')) {
            // Must come before the word test, which would take the E as a name and leave the
            // literal to be read without its backslash rules.
            emit(Kind::Literal, i, escapedEnd(text, i + 1));
        } else if (c == QLatin1Char('$') && dollarQuoteEnd(text, i) > 0) {
            // When the test above answers 0, as for "$1", the "$" becomes a symbol and "1" a
            // number; with no space between them they are rejoined as "$1".
            emit(Kind::Literal, i, dollarQuoteEnd(text, i));
        } else if (isNameStart(c)) {
            qsizetype end = i + 1;
            while (end < text.size() && isNamePart(text.at(end)))
                ++end;
            emit(Kind::Word, i, end);
        } else if (c.isDigit()) {
            // Letters and dots are taken in, so "1.5" and "1e5" are single tokens. "1e-5" gives
            // three, which join again unchanged because none has a space before it.
            qsizetype end = i + 1;
            while (end < text.size() && (text.at(end).isLetterOrNumber() || text.at(end) == QLatin1Char('.')))
                ++end;
            emit(Kind::Number, i, end);
        } else if (c == QLatin1Char('*') && next == QLatin1Char('=')) {
            // Kept as one symbol because the outer join rewrite looks for exactly this text.
            emit(Kind::Symbol, i, i + 2);
        } else if ((c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!')) &&
                   (next == QLatin1Char('=') || next == QLatin1Char('>'))) {
            emit(Kind::Symbol, i, i + 2);
        } else {
            // Other operators come out one character at a time; "||" becomes two symbols that are
            // written back side by side.
            emit(Kind::Symbol, i, i + 1);
        }
    }
    return tokens;
}

SqlStatement SqlStatement::prepare(const QString &commandText) {
    QList<SqlToken> tokens = tokenizeSql(commandText);
    // One closing semicolon is accepted and removed before the count, so "SELECT 1;" passes and
    // "SELECT 1;;" is refused. Semicolons inside literals belong to Literal tokens and are not
    // seen here.
    if (!tokens.isEmpty() && tokens.last().kind == Kind::Semicolon)
        tokens.removeLast();
    if (std::any_of(tokens.begin(), tokens.end(), [](const SqlToken &t) { return t.kind == Kind::Semicolon; }))
        throw refused(QStringLiteral("el texto contiene más de una sentencia"));
    if (tokens.isEmpty())
        throw refused(QStringLiteral("el texto está vacío"));
    // Done before the loop below, so the text, placeholders and names all describe the statement
    // as rewritten.
    tokens = rewriteLegacyOuterJoin(tokens);

    SqlStatement statement;
    statement.m_verb = tokens.first().text.toUpper();
    for (const SqlToken &token : tokens) {
        // Any run of blanks or comments between two tokens shrinks to one space, and none is
        // written at the start.
        if (token.spaceBefore && !statement.m_text.isEmpty())
            statement.m_text += QLatin1Char(' ');
        if (token.kind == Kind::Placeholder) {
            statement.m_text += QLatin1Char('?');
            // Stored without the colon, in upper case, once for each "?" and in the same order, so
            // a name used twice is listed twice and position n belongs to the nth mark.
            statement.m_placeholders.append(token.text.mid(1).toUpper());
            continue;
        }
        statement.m_text += token.text;
        QString name;
        // Every word counts, SQL keywords included, since tokens do not tell a keyword from a
        // table or column. Names are kept once, in upper case.
        if (token.kind == Kind::Word)
            name = token.text.toUpper();
        else if (token.kind == Kind::QuotedName)
            name = token.text.mid(1, token.text.size() - 2)
                       .replace(QStringLiteral("\"\""), QStringLiteral("\""))
                       .toUpper();
        if (!name.isEmpty() && !statement.m_names.contains(name))
            statement.m_names.append(name);
    }
    return statement;
}

// Goes by the first word alone, which prepare stored in upper case.
bool SqlStatement::returnsRows() const {
    return m_verb == QLatin1String("SELECT") || m_verb == QLatin1String("WITH") || m_verb == QLatin1String("VALUES");
}

} // namespace quenza::appserver
