/*
 * Registers the application's window, counts the live entries with the same class name and title,
 * and ends the program when the count reaches the limit. All of this happens inside the
 * constructor, so the halt function can run before the guard is fully built. That function is one
 * process-wide value shared by the guards, so a replacement must be set through setHalt before a
 * guard is created.
 */
#include "framework/PBJustOne.h"

#include "framework/InstanceRegistration.h"
#include "platform/Application.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QSet>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

using quenza::framework::InstanceEntry;
using quenza::framework::InstanceRegistration;

namespace {

// std::exit does not unwind the stack, so what the application owns is destroyed explicitly first.
void haltProcess() {
    quenza::Application::instance().destroyOwned();
    std::fflush(nullptr);
    std::exit(EXIT_SUCCESS);
}

TPBJustOne::Halt &haltFunction() {
    static TPBJustOne::Halt halt = haltProcess;
    return halt;
}

} // namespace

TPBJustOne::TPBJustOne(QObject *AOwner, const quenza::framework::InstanceDirectory &directory)
    : QObject(AOwner) {
    setObjectName(QStringLiteral("PBJustOne1"));
    check(directory);
}

TPBJustOne::~TPBJustOne() = default;

TPBJustOne::Halt TPBJustOne::setHalt(Halt halt) {
    return std::exchange(haltFunction(), std::move(halt));
}

void TPBJustOne::check(const quenza::framework::InstanceDirectory &directory) {
    m_counter = 0;
    QWidget *window = quenza::Application::instance().ownerWindow();
    if (!window)
        return;
    const QString className = InstanceRegistration::classNameOf(window);
    const QString title = InstanceRegistration::titleOf(window);
    try {
        // This comes before the listing, so that the count includes this instance.
        m_registration = std::make_unique<InstanceRegistration>(window, directory);
    } catch (const quenza::Error &error) {
        // Without its own entry the guard cannot count this instance; the program goes on.
        qWarning("%s", qUtf8Printable(error.message()));
        return;
    }

    const qint64 ownProcess = QCoreApplication::applicationPid();
    const quint64 ownWindow = quint64(window->winId());
    std::optional<InstanceEntry> other;
    QSet<QPair<qint64, quint64>> counted; // a window registered twice is still one window
    for (const InstanceEntry &entry : directory.liveEntries()) {
        if (entry.className.isEmpty() || entry.className != className || entry.title.isEmpty() || entry.title != title)
            continue;
        if (counted.contains({entry.processId, entry.windowId}))
            continue;
        counted.insert({entry.processId, entry.windowId});
        ++m_counter;
        if (entry.processId != ownProcess || entry.windowId != ownWindow)
            other = entry;
    }
    // Two matching windows return here; the third goes on to halt.
    if (m_counter < MaximumInstances)
        return;
    if (other)
        InstanceRegistration::requestRaise(*other);
    // Released before the halt, because the default halt function does not return.
    m_registration.reset();
    haltFunction()();
}
