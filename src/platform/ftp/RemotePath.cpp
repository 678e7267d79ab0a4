/*
 * Resolves remote paths as text alone, without asking the server, and rejects names that could not
 * go safely into an FTP command. resolve() does the work and parent() is a call to it.
 */
#include "platform/ftp/RemotePath.h"

#include "platform/Errors.h"

#include <QStringList>

namespace quenza::ftp::RemotePath {

namespace {

// Throws at the first control character; the message shows CR and LF as visible "\r" and "\n", so
// it stays on one line.
void checkNoControlCharacters(const QString &text) {
    for (const QChar character : text) {
        if (character.category() == QChar::Other_Control)
            throw Error(QStringLiteral("Nombre remoto no válido (contiene caracteres de control): ") +
                        QString(text)
                            .replace(QLatin1Char('\r'), QLatin1String("\\r"))
                            .replace(QLatin1Char('\n'), QLatin1String("\\n")));
    }
}

} // namespace

QString resolve(const QString &current, const QString &target) {
    checkNoControlCharacters(target);
    QStringList parts;
    const QString joined = target.startsWith(QLatin1Char('/')) ? target : current + QLatin1Char('/') + target;
    // Skipping empty parts drops doubled and trailing slashes. From "/NORTE", "../SUR/./a/" leaves
    // SUR and a, giving "/SUR/a"; with no parts left the result is "/".
    for (const QString &part : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (part != QLatin1String("."))
            parts.append(part);
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QString parent(const QString &path) {
    return resolve(path, QStringLiteral(".."));
}

// "." and ".." are refused because resolve() would take them as steps, not as an entry.
void checkEntryName(const QString &name) {
    checkNoControlCharacters(name);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        throw Error(QStringLiteral("Nombre de archivo remoto no válido: \"") + name + QLatin1Char('"'));
}

} // namespace quenza::ftp::RemotePath
