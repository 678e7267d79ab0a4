#pragma once

#include "host/HostOptions.h"
#include "host/ModuleLibrary.h"
#include "host/StartMarker.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QVBoxLayout;

namespace quenza::host {

// The host's main window: a frame in which the module's window is shown. It loads the module with
// the frame as owner window, places the returned window in the frame, keeps it sized to the frame,
// and ends the module when the user closes the host or when the module closes its window (the host
// then closes too).
class HostWindow final : public QMainWindow {
    Q_OBJECT

public:
    // Receives every failure as one text naming the file and the reason.
    using ErrorReporter = std::function<void(const QString &message)>;

    // Without a reporter, failures go to stderr and to a message box.
    explicit HostWindow(ErrorReporter reporter = {}, QWidget *parent = nullptr);
    ~HostWindow() override;

    // Leaves the start marker, then loads the module into the frame; reports the failure and
    // returns false when it cannot. A marker that cannot be left is reported on stderr only: the
    // module then starts as one started outside the suite's menu.
    bool loadModule(const QString &path, const SessionTexts &texts);
    // Ends the module and releases its library; nothing when none is loaded.
    void unloadModule();

    QWidget *frame() const { return m_frame; }
    // The module's window while the module is loaded.
    QWidget *moduleWindow() const { return m_moduleWindow; }

    // Saves the whole host window as a PNG image; reports the failure and returns false.
    bool saveScreenshot(const QString &fileName);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report(const QString &message);
    void leaveStartMarker(const QString &moduleFolder);
    void moduleWindowClosing();

    ErrorReporter m_reporter;
    QWidget *m_frame;
    QVBoxLayout *m_frameLayout;
    StartMarker m_startMarker;
    ModuleLibrary m_module;
    QPointer<QWidget> m_moduleWindow;
};

} // namespace quenza::host
