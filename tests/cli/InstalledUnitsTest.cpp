// `cmake --install` puts quenza-transfer and its template service and timer beside the daemons'
// units; the unit starts the installed binary, which finds its libraries in the installation.

#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The first installed file of that name whose path holds `within`.
QString installed(const QString &root, const QString &name, const QString &within = QStringLiteral("/")) {
    // QDirIterator promises no order, so `within` has to single out the wanted file where a name
    // is installed more than once.
    QDirIterator files(root, {name}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(within))
            return path;
    }
    // The empty string tells the caller that nothing matched.
    return {};
}

QString readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(InstalledUnitsTest, TheTimerStartsTheInstalledCommandForTheJobOfItsInstance) {
    QTemporaryDir stage;
    ASSERT_TRUE(stage.isValid());
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DESTDIR is put in front of the install prefix, so the files land below the temporary folder
    // and not in the prefix itself.
    environment.insert(QStringLiteral("DESTDIR"), stage.path());
    install.setProcessEnvironment(environment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), quenza::test::buildDir()});
    // This is false after a timeout and also when cmake can't be started, so the exit code is read
    // from a run that finished.
    ASSERT_TRUE(install.waitForFinished(240000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().constData();

    const QString service = installed(stage.path(), QStringLiteral("quenza-transfer@.service"));
    const QString timer = installed(stage.path(), QStringLiteral("quenza-transfer@.timer"));
    ASSERT_TRUE(service.contains(QStringLiteral("/lib/systemd/system/"))) << service.toStdString();
    // A timer that was not found fails here too: the folder of an empty path can't equal the
    // service's folder.
    EXPECT_EQ(QFileInfo(timer).path(), QFileInfo(service).path());
    EXPECT_EQ(QFileInfo(installed(stage.path(), QStringLiteral("quenza-ftpservice.service"))).path(),
              QFileInfo(service).path())
        << "beside the daemons' units";
    EXPECT_TRUE(readText(timer).contains(QStringLiteral("OnCalendar=")));
    // The binary has the same name, hence the search restricted to `/examples/`.
    EXPECT_FALSE(installed(stage.path(), QStringLiteral("quenza-transfer"), QStringLiteral("/examples/")).isEmpty())
        << "the example of /etc/default/quenza-transfer";

    // With the multiline option ^ matches at the start of a line inside the unit. Group 1 takes
    // the program's path up to the first blank. %i is systemd's specifier for the instance, so
    // quenza-transfer@nightly runs with --job nightly.
    const QRegularExpressionMatch exec =
        QRegularExpression(QStringLiteral("^ExecStart=(\\S+) --job %i"), QRegularExpression::MultilineOption)
            .match(readText(service));
    ASSERT_TRUE(exec.hasMatch()) << readText(service).toStdString();
    QProcess help;
    // ExecStart holds the path without DESTDIR, so the staged binary is found by putting the
    // temporary folder in front. Exit code 0 also shows that the loader found the libraries from
    // there.
    help.start(stage.path() + exec.captured(1), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(60000));
    EXPECT_EQ(help.exitCode(), 0) << help.readAllStandardError().constData();
    EXPECT_TRUE(help.readAllStandardOutput().contains("Exit codes:"));
}

} // namespace
