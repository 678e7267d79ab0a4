// `cmake --install` of the build tree into a staging folder: the daemons, their libraries and
// their systemd units land where a company's machines expect them, and the installed daemon runs
// and registers the installed in-process library.

#include "support/TestEnvironment.h"

#include "appserver/ClassIds.h"
#include "platform/automation/ClassRegistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenza::appserver::test {
namespace {

// An exit code of -1 stands for a program that did not start, crashed or ran out of time, so a
// comparison with 0 fails in those cases too.
struct Finished {
    int exitCode = -1;
    QString output;
};

Finished run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // Error output joins the standard output, so a failed check can print both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits up to four minutes. If that runs out, the QProcess destructor kills the program on
    // return.
    const bool finished = process.waitForFinished(240'000);
    return {finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// The one file under `root` with this name.
QString findInstalled(const QString &root, const QString &name) {
    // Searches all subfolders and returns the first match, or an empty string when there is none;
    // callers assert on that before using the path.
    QDirIterator files(root, {name}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

TEST(InstallTest, InstallsTheDaemonsWithUnitsThatStartTheInstalledBinaries) {
    const QString buildFolder = quenza::test::buildDir();
    QTemporaryDir stage;
    ASSERT_TRUE(stage.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // CMake puts DESTDIR in front of absolute install paths, so nothing reaches the real system
    // folders. Paths written inside the installed files do not get this prefix.
    environment.insert(QStringLiteral("DESTDIR"), stage.path());
    const Finished install = run(QStringLiteral("cmake"), {QStringLiteral("--install"), buildFolder}, environment);
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    QString appserver;
    for (const char *daemon : {"quenza-appserver", "quenza-ftpservice"}) {
        SCOPED_TRACE(daemon);
        const QString unitFile = findInstalled(stage.path(), QString::fromLatin1(daemon) + QStringLiteral(".service"));
        ASSERT_FALSE(unitFile.isEmpty());
        EXPECT_TRUE(unitFile.contains(QStringLiteral("/lib/systemd/system/"))) << unitFile.toStdString();
        QFile unit(unitFile);
        ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(unit.readAll());
        // Multiline mode lets ^ match at the start of the ExecStart line; \S+ stops at the first
        // space, which leaves the arguments out.
        const QRegularExpressionMatch exec =
            QRegularExpression(QStringLiteral("^ExecStart=(\\S+)"), QRegularExpression::MultilineOption).match(text);
        ASSERT_TRUE(exec.hasMatch()) << text.toStdString();
        // The unit names the final path, so the stage goes in front: /usr/bin/x is looked for at
        // <stage>/usr/bin/x.
        const QString binary = stage.path() + exec.captured(1);
        EXPECT_TRUE(QFileInfo(binary).isExecutable()) << binary.toStdString();
        // Kept for the registration at the end of the test.
        if (binary.endsWith(QStringLiteral("/quenza-appserver")))
            appserver = binary;
        EXPECT_TRUE(text.contains(QStringLiteral("WantedBy=multi-user.target")));

        // The installed binary finds its libraries in the installation, not in the build tree.
        const Finished help = run(binary, {QStringLiteral("--help")}, environment);
        EXPECT_EQ(help.exitCode, 0) << help.output.toStdString();
    }

    // The example of /etc/default/<daemon> serves systemd and a shell alike: its commented
    // example, switched on, sources to the whole command line.
    for (const char *daemon : {"quenza-appserver", "quenza-ftpservice"}) {
        SCOPED_TRACE(daemon);
        QString example;
        // The file name alone is not enough, as the daemon's binary has the same one; only the
        // file in an examples folder counts.
        for (QDirIterator files(stage.path(), {QString::fromLatin1(daemon)}, QDir::Files, QDirIterator::Subdirectories);
             files.hasNext();)
            if (const QString file = files.next(); file.contains(QStringLiteral("/examples/")))
                example = file;
        ASSERT_FALSE(example.isEmpty());
        QFile file(example);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Captures the variable's name and the value between the quotes; capture 0 is the whole
        // line with its leading #.
        const QRegularExpressionMatch commented =
            QRegularExpression(QStringLiteral("^#(QUENZA_\\w+_OPTIONS)=\"(.+)\"$"), QRegularExpression::MultilineOption)
                .match(text);
        ASSERT_TRUE(commented.hasMatch()) << text.toStdString();
        QTemporaryDir folder;
        QFile switchedOn(folder.filePath(QStringLiteral("default")));
        ASSERT_TRUE(switchedOn.open(QIODevice::WriteOnly));
        // The text is kept whole and the example line is added at its end without the #, so
        // #QUENZA_X_OPTIONS="--a b" becomes a live assignment that overrides any earlier one.
        switchedOn.write((text + commented.captured(0).mid(1) + QLatin1Char('\n')).toUtf8());
        // Closing flushes the text to disk before the shell reads it.
        switchedOn.close();
        const Finished sourced =
            run(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral(". \"$1\" && printf '%s' \"$%1\"").arg(commented.captured(1)),
                 QStringLiteral("sh"), switchedOn.fileName()},
                environment);
        EXPECT_EQ(sourced.exitCode, 0) << sourced.output.toStdString();
        // Equal only if the shell kept the value whole, spaces included, and printed nothing else,
        // since error output is merged in.
        EXPECT_EQ(sourced.output, commented.captured(2));
    }

    // The installed host finds the installed module, and answers --help without a display.
    const QString host = findInstalled(stage.path(), QStringLiteral("quenza-host"));
    ASSERT_FALSE(host.isEmpty());
    // A copy, so the later runs keep the unchanged display settings. With xcb chosen and no
    // DISPLAY, a Qt GUI application could not start, so a zero exit shows that the help does not
    // depend on one.
    QProcessEnvironment headless = environment;
    headless.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    headless.remove(QStringLiteral("DISPLAY"));
    const Finished hostHelp = run(host, {QStringLiteral("--help")}, headless);
    EXPECT_EQ(hostHelp.exitCode, 0) << hostHelp.output.toStdString();
    // The help must name this path with the stage in it. The stage is a fresh temporary folder, so
    // the host can only have found the path at run time.
    const QString installedModule = findInstalled(stage.path(), QStringLiteral("libZVaZeduv.so"));
    ASSERT_TRUE(installedModule.contains(QStringLiteral("/quenza/"))) << installedModule.toStdString();
    // The help wraps long lines anywhere.
    EXPECT_TRUE(QString(hostHelp.output)
                    .remove(QRegularExpression(QStringLiteral("\\s")))
                    .contains(QStringLiteral("(default:") + installedModule + QLatin1Char(')')))
        << hostHelp.output.toStdString();

    // Empty if neither unit started a binary of that name.
    ASSERT_FALSE(appserver.isEmpty());
    const QString registryFile = stage.path() + QStringLiteral("/classes.ini");
    // Points the registration at a file in the stage, which keeps the machine's own class registry
    // out of the test.
    environment.insert(QStringLiteral("QUENZA_CLASS_REGISTRY"), registryFile);
    const Finished registered = run(appserver, {QStringLiteral("register"), QStringLiteral("--tls")}, environment);
    ASSERT_EQ(registered.exitCode, 0) << registered.output.toStdString();
    // Reads the file only after the daemon has exited, so the entries are complete.
    const automation::ClassRegistry registry(registryFile);
    const auto local = registry.findByClassId(LocalServerClassId);
    ASSERT_TRUE(local.has_value());
    // The registered library must be the staged one, not the copy in the build tree.
    EXPECT_TRUE(local->inprocLibrary.startsWith(stage.path())) << local->inprocLibrary.toStdString();
    EXPECT_TRUE(QFileInfo::exists(local->inprocLibrary)) << local->inprocLibrary.toStdString();
    const auto classic = registry.findByClassId(ClassicServerClassId);
    ASSERT_TRUE(classic.has_value());
    // The --tls option of the register command ends up in the remote server's entry.
    EXPECT_TRUE(classic->remoteTls);
}

} // namespace
} // namespace quenza::appserver::test
