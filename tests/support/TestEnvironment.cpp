#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>

namespace quenza::test {

namespace {
QString &root() {
    static QString value;
    return value;
}
} // namespace

void setPrivateRoot(const QString &path) { root() = path; }

QString privateRoot() { return root(); }

QString buildDir() {
    const QString fromEnvironment = qEnvironmentVariable("QUENZA_BUILD_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // Test executables live in <build>/bin.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

QString builtBinary(const QString &name) { return buildDir() + QStringLiteral("/bin/") + name; }

QString builtLibrary(const QString &name) { return buildDir() + QStringLiteral("/lib/") + name; }

} // namespace quenza::test
