#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace quenza {

// The module's application object: the owner window every dialog of the module belongs to, the
// title and tag shared by the forms, the current hint, the error event that receives every error
// escaping an event handler, and "terminate". It owns the data module and the main window from
// load to unload and destroys them in the reverse order of creation.
class Application final : public QObject {
    Q_OBJECT

public:
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    static Application &instance();

    // The host's window. Dialogs and message boxes of the module use it as parent, so the module
    // gets no taskbar entry of its own.
    QWidget *ownerWindow() const { return m_owner; }
    void setOwnerWindow(QWidget *owner) { m_owner = owner; }
    // Resolves a window id handed over by the host; an id that names no widget of this process
    // leaves the application without owner.
    void setOwnerWindowId(WId id);

    const QString &title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }

    const QString &hint() const { return m_hint; }
    void setHint(const QString &hint);

    // The error event. Without a handler, errors are shown in a plain critical message box.
    void setErrorHandler(ErrorHandler handler) { m_errorHandler = std::move(handler); }
    // Hands an escaped error to the error event; never throws.
    void handleError(std::exception_ptr error) noexcept;

    // Takes ownership of an object created for the module (data module, main window). Owned objects
    // are destroyed in the reverse order of adoption by destroyOwned().
    template <typename T, typename... Args> T *create(Args &&...args) {
        auto object = std::make_unique<T>(std::forward<Args>(args)...);
        T *raw = object.get();
        m_owned.emplace_back(std::move(object));
        return raw;
    }
    // Destroys one owned object now (the unload destroys the main window before the data module).
    void destroy(QObject *object);
    void destroyOwned();

    // The window whose closing ends the module.
    QWidget *mainWindow() const { return m_mainWindow; }
    void setMainWindow(QWidget *window) { m_mainWindow = window; }

    // Asks the module to end: the main window is closed on the next turn of the event loop and
    // terminateRequested() is emitted, so that the host unloads the module.
    void terminate();
    bool terminating() const { return m_terminating; }
    void resetTerminate() { m_terminating = false; }

Q_SIGNALS:
    void hintChanged(const QString &hint);
    void terminateRequested();

private:
    Application() = default;

    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_mainWindow;
    QString m_title;
    QString m_hint;
    qint64 m_tag = 0;
    bool m_terminating = false;
    ErrorHandler m_errorHandler;
    std::vector<std::unique_ptr<QObject>> m_owned;
};

} // namespace quenza
