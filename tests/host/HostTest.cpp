/*
 * Checks how the host's options are put together from the command line and an ini file, then loads
 * working and failing module libraries into a HostWindow to see what the host shows, reports and
 * cleans up. HostWindowTest gives a test a shown host whose messages collect in a vector, plus an
 * application error handler that counts module errors; the failure table reuses that fixture. A
 * test goes through loadModule, inspects the module window and its frame, then ends the module
 * from either side. An end requested by the module is queued, so events must run before its
 * effects are checked.
 */
#include "host/HostOptions.h"
#include "host/HostWindow.h"
#include "platform/Application.h"
#include "platform/ProfileFile.h"
#include "support/TestEnvironment.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLayout>

#include <gtest/gtest.h>

#include <ostream>

// Failure messages show texts as text.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using quenza::host::HostWindow;

TEST(HostOptionsTest, CommandLineWinsOverHostIniAndMissingTextsStayEmpty) {
    QFile ini(quenza::host::hostIniPath());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // TipoConexion stands only in the ini, CodigoUsuario both here and on the command line, and
    // DatoLogin1 in neither, so the expectations cover the fallback, the precedence and the
    // missing value. The quotes around the filter belong to the value and are expected back
    // unchanged.
    ini.write("[Sesion]\nTipoConexion=NET\nCodigoUsuario=FROMINI\nFiltroRegistros=\"AND A = 1\"\n");
    ini.close();

    QCommandLineParser parser;
    quenza::host::describeOptions(parser);
    // The first entry stands for the program name, so options start at the second. parse() returns
    // false on a bad option, where process() would end the test program.
    ASSERT_TRUE(parser.parse({QStringLiteral("quenza-host"), QStringLiteral("--user-code"), QStringLiteral("CLI"),
                              QStringLiteral("--version"), QStringLiteral("7.2.1;a;b"), QStringLiteral("--screenshot"),
                              QStringLiteral("/tmp/x.png")}))
        << parser.errorText().toStdString();
    const quenza::host::HostOptions options =
        quenza::host::readOptions(parser, quenza::ProfileFile(quenza::host::hostIniPath()), QStringLiteral("/m.so"));

    EXPECT_EQ(options.modulePath, QStringLiteral("/m.so"));
    EXPECT_EQ(options.texts.tipoConexion, QStringLiteral("NET"));
    EXPECT_EQ(options.texts.codigoUsuario, QStringLiteral("CLI"));
    EXPECT_EQ(options.texts.filtroRegistros, QStringLiteral("\"AND A = 1\""));
    EXPECT_EQ(options.texts.versionFecha, QStringLiteral("7.2.1;a;b"));
    EXPECT_EQ(options.texts.datoLogin1, QString());
    EXPECT_EQ(options.texts.servidorAplicacion, QString());
    EXPECT_EQ(options.screenshotPath, QStringLiteral("/tmp/x.png"));
    EXPECT_FALSE(options.quitAfterScreenshot);
}

class HostWindowTest : public testing::Test {
protected:
    void SetUp() override {
        quenza::Application::instance().setErrorHandler([this](std::exception_ptr) { ++moduleErrors; });
        host.show();
    }

    // Lets queued work (the module's terminate, the host's reaction to a closed window) run.
    static void runPendingWork() {
        // One turn can handle an event that queues another, such as the module's end followed by
        // the closing of the host, so several turns are run instead of one.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    // Must stay declared before host: members are destroyed in reverse order, and the host's
    // callback writes here.
    std::vector<QString> reported;
    int moduleErrors = 0;
    HostWindow host{[this](const QString &message) { reported.push_back(message); }};
};

struct FailureCase {
    const char *name;
    QString (*modulePath)(); // the test folders are known only once the test runs
    QString reason;
};

// GoogleTest finds this overload through the argument's type and prints the row's name in place of
// its raw bytes.
void PrintTo(const FailureCase &row, std::ostream *out) {
    *out << row.name;
}

class HostModuleFailureTest : public HostWindowTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(HostModuleFailureTest, ReportsTheFileAndTheReason) {
    const QString path = GetParam().modulePath();
    EXPECT_FALSE(host.loadModule(path, {}));

    // Fatal on a wrong count, because front() on an empty vector is undefined.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported.front().contains(path)) << reported.front().toStdString();
    EXPECT_TRUE(reported.front().contains(GetParam().reason)) << reported.front().toStdString();
    EXPECT_EQ(host.moduleWindow(), nullptr);
    host.close(); // nothing to unload
}

INSTANTIATE_TEST_SUITE_P(
    Modules, HostModuleFailureTest,
    testing::Values(
        FailureCase{"MissingFile",
                    []() -> QString { return quenza::test::privateRoot() + QStringLiteral("/nowhere/libZVaZeduv.so"); },
                    QStringLiteral("No such file")},
        FailureCase{"NoEntryPoints",
                    []() -> QString { return quenza::test::builtLibrary(QStringLiteral("libquenza_platform.so")); },
                    QStringLiteral("ZOpLoadDllW")},
        FailureCase{
            "NoWindow",
            []() -> QString { return quenza::test::builtLibrary(QStringLiteral("libhost_test_no_window_module.so")); },
            QStringLiteral("returned no window")}),
    [](const testing::TestParamInfo<FailureCase> &row) { return std::string(row.param.name); });

QString modulePath() {
    return quenza::test::builtLibrary(QStringLiteral("libZVaZeduv.so"));
}

TEST_F(HostWindowTest, ShowsTheModuleWindowInItsFrameAndKeepsItSized) {
    ASSERT_TRUE(host.loadModule(modulePath(), {})) << (reported.empty() ? "" : reported.front().toStdString());

    QWidget *window = host.moduleWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), QStringLiteral("FrmVaZeduv"));
    EXPECT_EQ(window->parentWidget(), host.frame());
    EXPECT_GE(host.frame()->layout()->indexOf(window), 0);
    EXPECT_EQ(window->maximumHeight(), host.frame()->height() - 18);
    EXPECT_EQ(window->maximumWidth(), host.frame()->width() - 2);

    // Resizing the frame must move the limits without a new load: 500 - 18 gives a height of 482,
    // and 640 - 2 gives a width of 638.
    host.frame()->resize(640, 500);
    EXPECT_EQ(window->maximumHeight(), 482);
    EXPECT_EQ(window->maximumWidth(), 638);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(moduleErrors, 0);
}

TEST_F(HostWindowTest, ClosingTheHostEndsTheModule) {
    ASSERT_TRUE(host.loadModule(modulePath(), {}));
    // A QPointer turns null when its widget is destroyed, so it can still be checked after the
    // close, where a plain pointer would dangle.
    QPointer<QWidget> window = host.moduleWindow();

    host.close();

    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(host.moduleWindow(), nullptr);
}

TEST_F(HostWindowTest, ModuleThatEndsItselfIsUnloadedAndTheHostCloses) {
    ASSERT_TRUE(host.loadModule(modulePath(), {}));
    QPointer<QWidget> window = host.moduleWindow();

    quenza::Application::instance().terminate();
    runPendingWork();

    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(host.moduleWindow(), nullptr);
    EXPECT_FALSE(host.isVisible());
}

TEST_F(HostWindowTest, LoadsTheModuleAgainAfterUnloadingIt) {
    ASSERT_TRUE(host.loadModule(modulePath(), {}));
    host.unloadModule();
    ASSERT_TRUE(host.loadModule(modulePath(), {}));
    EXPECT_NE(host.moduleWindow(), nullptr);
    EXPECT_TRUE(reported.empty());
}

} // namespace
