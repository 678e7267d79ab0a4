/*
 * Keeps the test process's private root, locates built binaries and libraries, and reads back the
 * errors logged by unattended code.
 */
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace quenza::test {

namespace {
QString &root() {
    static QString value;
    return value;
}
} // namespace

void setPrivateRoot(const QString &path) { root() = path; }

QString privateRoot() { return root(); }

// Without the environment variable the path comes from the running executable, so the application
// object must exist first.
QString buildDir() {
    const QString fromEnvironment = qEnvironmentVariable("QUENZA_BUILD_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // Test executables live in <build>/bin.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

QString builtBinary(const QString &name) { return buildDir() + QStringLiteral("/bin/") + name; }

QString builtLibrary(const QString &name) { return buildDir() + QStringLiteral("/lib/") + name; }

QList<ShownError> shownErrors() {
    QList<ShownError> errors;
    QFile log(qEnvironmentVariable("QUENZA_ERROR_LOG"));
    // A log that cannot be opened, such as one not yet created, counts as no errors.
    if (!log.open(QIODevice::ReadOnly))
        return errors;
    while (!log.atEnd()) {
        // Each line is one JSON object. An unreadable line still adds an entry, with three empty
        // strings.
        const QJsonObject entry = QJsonDocument::fromJson(log.readLine()).object();
        errors.append({entry.value(QStringLiteral("kind")).toString(), entry.value(QStringLiteral("title")).toString(),
                       entry.value(QStringLiteral("message")).toString()});
    }
    return errors;
}

} // namespace quenza::test
