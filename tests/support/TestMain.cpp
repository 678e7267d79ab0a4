// Main of every test executable: isolates the process's folders in a temporary folder, starts a
// QApplication (offscreen unless the environment says otherwise) and runs the tests.

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gmock/gmock.h>

int main(int argc, char **argv) {
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/quenza-test-XXXXXX"));
    if (!root.isValid())
        return 2;
    const QByteArray base = root.path().toLocal8Bit();
    for (const char *folder : {"home", "home/Quenza", "config", "data", "runtime"})
        QDir().mkpath(root.path() + QLatin1Char('/') + QString::fromLatin1(folder));
    QFile::setPermissions(root.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                       QFileDevice::ExeOwner);
    qputenv("HOME", base + "/home");
    qputenv("QUENZA_HOME", base + "/home/Quenza");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_RUNTIME_DIR", base + "/runtime");
    // Settings of the person running the tests must not reach them: the class registry would be
    // rewritten by the tests, the others would point them at that person's servers.
    for (const char *setting : {"QUENZA_CLASS_REGISTRY", "QUENZA_CA_FILE", "QUENZA_FTPSERVICE_PORT"})
        qunsetenv(setting);
    // Errors that would open a dialog nobody closes are written to a log the tests read.
    qputenv("QUENZA_UNATTENDED", "1");
    qputenv("QUENZA_ERROR_LOG", base + "/errors.log");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    quenza::test::setPrivateRoot(root.path());

    QApplication application(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
