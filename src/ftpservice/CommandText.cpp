#include "ftpservice/CommandText.h"

#include "ftpservice/FtpError.h"

#include <algorithm>

namespace quenza::ftpservice {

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
            if (isControl(c))
                visible += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                visible += c;
        }
    }
    return visible;
}

void checkAccountText(const FtpAccount &account) {
    const auto refuse = [](const QString &field) {
        throw FtpError(
            QStringLiteral("The FTP %1 holds a control character (such as CR or LF) and is refused").arg(field), 0);
    };
    if (holdsControlCharacter(account.host))
        refuse(QStringLiteral("server name \"%1\"").arg(withVisibleControls(account.host)));
    if (holdsControlCharacter(account.user))
        refuse(QStringLiteral("user name"));
    if (holdsControlCharacter(account.password))
        refuse(QStringLiteral("password"));
}

} // namespace quenza::ftpservice
