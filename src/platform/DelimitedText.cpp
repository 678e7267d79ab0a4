/*
 * Splits texts into lists and joins lists into texts, in a delimited form with quotes and in a
 * line form. The splitters walk the text once with one position, which readQuoted() moves past a
 * quoted piece so that the loop goes on right behind it. The delimited joiner decides what to
 * quote from the same kind of rules the splitter reads by, so both sides need equal rules for a
 * list to come back unchanged. The comma functions are the delimited ones with default rules.
 */
#include "platform/DelimitedText.h"

#include <algorithm>

namespace quenza {

namespace {

bool isBlankOrControl(QChar c) {
    return c.unicode() <= u' ';
}

// Reads the quoted piece that starts at `pos` and leaves `pos` after its closing quote.
QString readQuoted(const QString &text, qsizetype &pos, QChar quote) {
    QString piece;
    ++pos;
    while (pos < text.size()) {
        const QChar c = text[pos++];
        if (c != quote) {
            piece += c;
        } else if (pos < text.size() && text[pos] == quote) {
            // Two quotes in a row are one quote of the text and reading goes on: "a""b" yields
            // a"b.
            piece += quote;
            ++pos;
        } else {
            break;
        }
    }
    return piece;
}

QString quoted(const QString &piece, QChar quote) {
    QString doubled = piece;
    doubled.replace(quote, QString(2, quote));
    return quote + doubled + quote;
}

} // namespace

QStringList splitDelimitedText(const QString &text, const DelimitedTextRules &rules) {
    QStringList pieces;
    qsizetype pos = 0;
    auto skipBlanks = [&] {
        if (!rules.strictDelimiter) {
            while (pos < text.size() && isBlankOrControl(text[pos]))
                ++pos;
        }
    };
    skipBlanks();
    while (pos < text.size()) {
        if (text[pos] == rules.quoteChar) {
            pieces.append(readQuoted(text, pos, rules.quoteChar));
        } else {
            // When a delimiter stands here the piece is empty: a,,b yields "a", "" and "b".
            const qsizetype start = pos;
            while (pos < text.size() && text[pos] != rules.delimiter &&
                   (rules.strictDelimiter || !isBlankOrControl(text[pos])))
                ++pos;
            pieces.append(text.mid(start, pos - start));
        }
        skipBlanks();
        if (pos < text.size() && text[pos] == rules.delimiter) {
            ++pos;
            // Tested before blanks are skipped: "a," yields "a" and an empty piece, while "a, "
            // read non-strictly yields "a" alone.
            if (pos == text.size())
                pieces.append(QString());
            skipBlanks();
        }
    }
    return pieces;
}

QString joinDelimitedText(const QStringList &pieces, const DelimitedTextRules &rules) {
    if (pieces.size() == 1 && pieces.first().isEmpty())
        return QString(2, rules.quoteChar);
    QStringList written;
    written.reserve(pieces.size());
    for (const QString &piece : pieces) {
        // An empty piece among others needs no quotes, as the delimiters around it show it: "a",
        // "", "b" becomes a,,b.
        const bool needsQuotes = std::any_of(piece.cbegin(), piece.cend(), [&](QChar c) {
            return c == rules.delimiter || c == rules.quoteChar || (!rules.strictDelimiter && isBlankOrControl(c));
        });
        written.append(needsQuotes ? quoted(piece, rules.quoteChar) : piece);
    }
    return written.join(rules.delimiter);
}

QStringList splitCommaText(const QString &text) {
    return splitDelimitedText(text, DelimitedTextRules{});
}

QString joinCommaText(const QStringList &pieces) {
    return joinDelimitedText(pieces, DelimitedTextRules{});
}

QStringList splitLineText(const QString &text) {
    QStringList lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype start = pos;
        while (pos < text.size() && text[pos] != u'\r' && text[pos] != u'\n')
            ++pos;
        lines.append(text.mid(start, pos - start));
        // CR is taken before LF, so CR LF is one break, while LF CR counts as two with an empty
        // line between them.
        if (pos < text.size() && text[pos] == u'\r')
            ++pos;
        if (pos < text.size() && text[pos] == u'\n')
            ++pos;
    }
    return lines;
}

QString joinLineText(const QStringList &lines) {
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace quenza
