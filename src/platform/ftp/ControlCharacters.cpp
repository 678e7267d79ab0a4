/*
 * Detects control characters and spells them out, with one shared test so that both functions
 * agree on what counts.
 */
#include "platform/ftp/ControlCharacters.h"

#include <algorithm>

namespace quenza::ftp {

namespace {

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

} // namespace

bool holdsControlCharacter(QStringView text) {
    return std::any_of(text.begin(), text.end(), isControl);
}

QString withVisibleControls(QStringView text) {
    QString visible;
    visible.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\r':
            visible += QLatin1String("\\r");
            break;
        case u'\n':
            visible += QLatin1String("\\n");
            break;
        case u'\t':
            visible += QLatin1String("\\t");
            break;
        default:
            // Two hex digits are enough, as the test admits nothing above 0x7f: ESC becomes
            // "\x1b". A backslash already in the text stays single.
            if (isControl(c))
                visible += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                visible += c;
        }
    }
    return visible;
}

} // namespace quenza::ftp
