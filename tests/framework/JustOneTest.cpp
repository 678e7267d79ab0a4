/*
 * Checks TPBJustOne, which on construction counts the registered windows that share the class and
 * title of the application's window and halts when there are more than two. Each test has its own
 * temporary folder, and the halt is replaced by a counter so that the test process goes on. Other
 * instances are played by registrations in this process or by helper processes, whose printed
 * lines tell the test how far they are.
 */
#include "framework/InstanceDirectory.h"
#include "framework/InstanceRegistration.h"
#include "framework/PBJustOne.h"
#include "platform/Application.h"
#include "support/TestEnvironment.h"

#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using quenza::framework::InstanceDirectory;
using quenza::framework::InstanceRegistration;

class SingleInstanceGuard : public ::testing::Test {
protected:
    void SetUp() override {
        // Replaced before a guard exists, since the guard halts while it is being constructed. The
        // lambda captures the fixture, so TearDown puts the previous action back.
        previousHalt = TPBJustOne::setHalt([this] { ++halts; });
        ownWindow.setWindowTitle(QStringLiteral("QUENZA HCM - Nómina"));
        quenza::Application::instance().setOwnerWindow(&ownWindow);
    }
    void TearDown() override {
        quenza::Application::instance().setOwnerWindow(nullptr);
        TPBJustOne::setHalt(previousHalt);
    }

    // Another instance's window, registered as its process would.
    InstanceRegistration &otherInstance(QWidget &window, const QString &title = QStringLiteral("QUENZA HCM - Nómina")) {
        window.setWindowTitle(title);
        others.push_back(std::make_unique<InstanceRegistration>(&window, directory));
        return *others.back();
    }

    QTemporaryDir folder;
    // Built from the path of folder, which must therefore be declared first. Destruction runs the
    // other way, so the registrations are gone before the folder is deleted.
    InstanceDirectory directory{folder.path() + QStringLiteral("/instances")};
    QWidget ownWindow;
    // Held by pointer so that references returned by otherInstance stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<InstanceRegistration>> others;
    int halts = 0;
    TPBJustOne::Halt previousHalt;
};

TEST_F(SingleInstanceGuard, TwoWindowsOfTheApplicationGoOn) {
    QWidget first;
    otherInstance(first);
    TPBJustOne guard(nullptr, directory);
    EXPECT_EQ(guard.matchingWindows(), 2);
    EXPECT_EQ(halts, 0);
    // This instance is registered for the next one to count.
    EXPECT_EQ(directory.liveEntries().size(), 2);
}

// Two others and this one make 3, one more than allowed. The request goes to the window registered
// last, and the halted instance takes its own entry away again, leaving 2.
TEST_F(SingleInstanceGuard, AThirdWindowRaisesTheOtherAndHalts) {
    QWidget first;
    QWidget second;
    otherInstance(first);
    InstanceRegistration &last = otherInstance(second);
    // Minimised first, so the check below shows that raising also restores the window.
    second.showMinimized();
    // The spy must exist before the guard does. wait() looks for a signal emitted after it starts,
    // so the request has to arrive through the event loop.
    QSignalSpy raised(&last, &InstanceRegistration::raiseRequested);

    TPBJustOne guard(nullptr, directory);
    EXPECT_EQ(guard.matchingWindows(), 3);
    EXPECT_EQ(halts, 1);
    ASSERT_TRUE(raised.wait());
    EXPECT_FALSE(second.isMinimized());
    // The halted instance leaves no entry behind.
    EXPECT_EQ(directory.liveEntries().size(), 2);
}

// Each other window differs in one point: the title, the class with an equal title, or a title
// that is empty. Only the instance's own window is left to count.
TEST_F(SingleInstanceGuard, OnlyTheSameClassAndTitleCount) {
    QWidget otherTitle;
    QDialog otherClass;
    QWidget untitled;
    otherInstance(otherTitle, QStringLiteral("QUENZA HCM - Contabilidad"));
    otherInstance(otherClass);
    otherInstance(untitled, QString());
    TPBJustOne guard(nullptr, directory);
    EXPECT_EQ(guard.matchingWindows(), 1);
    EXPECT_EQ(halts, 0);
}

// Both windows register under another title and are renamed later. No event loop runs before the
// guard counts, so the new title has to be known at once.
TEST_F(SingleInstanceGuard, AnEntryFollowsItsWindowsTitle) {
    QWidget first;
    QWidget second;
    otherInstance(first, QStringLiteral("Cargando"));
    otherInstance(second, QStringLiteral("Cargando"));
    first.setWindowTitle(ownWindow.windowTitle());
    second.setWindowTitle(ownWindow.windowTitle());
    TPBJustOne guard(nullptr, directory);
    EXPECT_EQ(guard.matchingWindows(), 3);
    EXPECT_EQ(halts, 1);
}

TEST_F(SingleInstanceGuard, EntriesOfDeadProcessesAreRemovedAndNotCounted) {
    // No registration has been made yet in this test, so the folder has to be created by hand.
    directory.ensureExists();
    // What a process that died leaves: its entry and an unlocked lock file.
    for (const QString &id : {QStringLiteral("999999-1"), QStringLiteral("999999-2")}) {
        QFile entry(directory.entryPath(id));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // The title equals the application's own, so if these entries were counted the total would
        // be 3 and the guard would halt.
        entry.write(QStringLiteral(R"({"pid": 999999, "window": "%1", "class": "QWidget", "title": "%2"})")
                        .arg(id.back())
                        .arg(ownWindow.windowTitle())
                        .toUtf8());
        QFile lock(directory.lockPath(id));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    }
    TPBJustOne guard(nullptr, directory);
    EXPECT_EQ(guard.matchingWindows(), 1);
    EXPECT_EQ(halts, 0);
    // Counting also cleans up: the entry and the lock file of a dead process both go.
    EXPECT_FALSE(QFile::exists(directory.entryPath(QStringLiteral("999999-1"))));
    EXPECT_FALSE(QFile::exists(directory.lockPath(QStringLiteral("999999-2"))));
}

TEST_F(SingleInstanceGuard, CountsTheWindowsOfOtherProcessesAndRaisesOneOfThem) {
    std::vector<std::unique_ptr<QProcess>> helpers;
    for (int index = 0; index < 2; ++index) {
        auto helper = std::make_unique<QProcess>();
        helper->start(quenza::test::builtBinary(QStringLiteral("framework_instance_helper")),
                      {ownWindow.windowTitle(), directory.folder()});
        ASSERT_TRUE(helper->waitForReadyRead(60000)) << helper->readAllStandardError().toStdString();
        // Waiting for this line matters because the helper prints it after registering; a guard
        // built earlier could miss a window.
        ASSERT_EQ(helper->readLine().trimmed(), QByteArrayLiteral("ready"));
        helpers.push_back(std::move(helper));
    }
    TPBJustOne guard(nullptr, directory);
    EXPECT_EQ(guard.matchingWindows(), 3);
    EXPECT_EQ(halts, 1);
    // The instance asked to come up says so and ends; the other one keeps running.
    const auto raised = [&] {
        return std::count_if(helpers.begin(), helpers.end(), [](const auto &helper) {
            // peek leaves the seven bytes of the line in the buffer, so a helper seen in one poll
            // is counted again in the next.
            return helper->canReadLine() && helper->peek(7) == QByteArrayLiteral("raised\n");
        });
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto &helper : helpers)
                helper->waitForReadyRead(10);
            return raised() == 1;
        },
        60000));
    // One helper is expected to have ended by itself, but the other would run on without the kill.
    for (const auto &helper : helpers) {
        helper->kill();
        helper->waitForFinished();
    }
}

// Undoes the window set in SetUp. With nothing to compare against, the count is 0 and this
// instance is not registered either.
TEST_F(SingleInstanceGuard, WithoutApplicationWindowNothingIsChecked) {
    quenza::Application::instance().setOwnerWindow(nullptr);
    TPBJustOne guard(nullptr, directory);
    EXPECT_EQ(guard.matchingWindows(), 0);
    EXPECT_TRUE(directory.liveEntries().isEmpty());
}

} // namespace
