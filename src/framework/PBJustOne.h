#pragma once

#include "framework/InstanceDirectory.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quenza::framework {
class InstanceRegistration;
}

// The single-instance guard every process form carries. Creating it registers the application's
// window (the host's window, Application::ownerWindow) in the per-user instance folder and counts
// the live windows of the same class and title, this one included. With three or more, it asks
// one of the others to come to the front and halts this program.
class TPBJustOne final : public QObject {
    Q_OBJECT

public:
    using Halt = std::function<void()>;

    static constexpr int MaximumInstances = 3;

    explicit TPBJustOne(QObject *AOwner,
                        const quenza::framework::InstanceDirectory &directory = quenza::framework::InstanceDirectory());
    ~TPBJustOne() override;

    // What ends this program when too many instances run. The default destroys what the module's
    // application object owns (its finalisation) and ends the process; tests install their own.
    // Returns the previous function.
    static Halt setHalt(Halt halt);

    // How many matching windows the check counted (0 when the application has no window).
    int matchingWindows() const { return m_counter; }

private:
    void check(const quenza::framework::InstanceDirectory &directory);

    std::unique_ptr<quenza::framework::InstanceRegistration> m_registration;
    int m_counter = 0;
};
