#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace quenza {

// How a list of texts is written as one line and read back: the platform's delimited text.
//
// Reading, when not strict (blanks and control characters count as separators too):
//  1. leading blanks and control characters are skipped, at the start and after each separator;
//  2. a piece that starts with the quote runs to the matching quote; the quotes are removed and a
//     doubled quote inside stands for one (an unclosed quote runs to the end of the text);
//  3. any other piece runs up to the next delimiter, blank or control character;
//  4. every piece is kept, also the empty ones between two delimiters, and a delimiter at the very
//     end of the text adds one empty piece. An empty text gives no pieces.
// With "/": "/NOMINA/ENERO" gives "", "NOMINA", "ENERO"; "/" gives "", "".
// When strict, only the delimiter separates and blanks belong to the pieces.
//
// Writing joins the pieces with the delimiter, quoting (and doubling quotes in) every piece that
// holds the delimiter, the quote or (when not strict) a blank or control character; a list of one
// empty piece is written as two quotes, so that it reads back as one piece.
struct DelimitedTextRules {
    QChar delimiter = QLatin1Char(',');
    QChar quoteChar = QLatin1Char('"');
    bool strictDelimiter = false;
};

QStringList splitDelimitedText(const QString &text, const DelimitedTextRules &rules);
QString joinDelimitedText(const QStringList &pieces, const DelimitedTextRules &rules);

// Comma text: delimited text with ",", the double quote and blanks as separators.
QStringList splitCommaText(const QString &text);
QString joinCommaText(const QStringList &pieces);

// Line text: every line followed by CR LF. Reading splits at CR LF, LF or CR; a line break at the
// very end adds no empty line.
QStringList splitLineText(const QString &text);
QString joinLineText(const QStringList &lines);

} // namespace quenza
