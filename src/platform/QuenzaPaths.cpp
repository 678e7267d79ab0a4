/*
 * Resolves the suite's working folder and rewrites drive-letter paths onto it; the environment is
 * read again on each call, so no folder is cached.
 */
#include "platform/QuenzaPaths.h"

#include <QDir>
#include <QRegularExpression>

namespace quenza::paths {

QString quenzaHome() {
    const QString fromEnvironment = qEnvironmentVariable("QUENZA_HOME");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    return QDir::homePath() + QStringLiteral("/Quenza");
}

QString underHome(const QString &relative) { return quenzaHome() + QLatin1Char('/') + relative; }

QString fromWindows(const QString &path) {
    // The lookahead demands a whole folder name: "C:\QuenzaOld" fails here, falls to driveRoot and
    // ends as "/QuenzaOld".
    static const QRegularExpression quenzaRoot(QStringLiteral("^[A-Za-z]:[\\\\/]quenza(?=[\\\\/]|$)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // A drive-relative path such as "C:notes" has no separator after the colon and keeps its
    // prefix.
    static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:(?=[\\\\/]|$)"));
    QString mapped = path;
    if (const auto match = quenzaRoot.match(mapped); match.hasMatch())
        mapped.replace(0, match.capturedLength(), quenzaHome());
    else if (const auto drive = driveRoot.match(mapped); drive.hasMatch())
        mapped.remove(0, drive.capturedLength());
    mapped.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A bare "D:" is emptied by driveRoot and becomes the root; empty input stays empty.
    if (mapped.isEmpty() && !path.isEmpty())
        return QStringLiteral("/");
    return mapped;
}

} // namespace quenza::paths
