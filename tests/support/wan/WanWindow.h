#pragma once

#include <QString>
#include <QWidget>

class TFrmVaZeduv;

namespace quenza::test {

// The module's main window as the host loads it: libZVaZeduv.so opened and its entry point called
// with a frame of the host's, signed on as ANA ("clave-ana", company 1 "CSS") over the network
// route to `serverAddress`. Made on the interface thread, which must be inside the workstation's
// host (InHost) for as long as the window talks to the servers. Unloaded with the object.
class WanWindow final {
public:
    // Throws std::runtime_error when the library does not load or no window comes back.
    explicit WanWindow(const QString &serverAddress);
    ~WanWindow();

    TFrmVaZeduv &window() const { return *m_window; }
    // Seconds from the entry point's call to its return with the window.
    double secondsToWindow() const { return m_seconds; }

    WanWindow(const WanWindow &) = delete;
    WanWindow &operator=(const WanWindow &) = delete;

private:
    void *m_library = nullptr;
    void (*m_unload)() = nullptr;
    QWidget m_frame;
    TFrmVaZeduv *m_window = nullptr;
    double m_seconds = 0;
};

} // namespace quenza::test
