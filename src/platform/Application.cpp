/*
 * Holds the process-wide application object: it displays errors, keeps the objects it owns and
 * ends the session. An error goes to the installed handler first and to the default display if
 * there is none or if it throws.
 */
#include "platform/Application.h"

#include "platform/Errors.h"
#include "platform/UnattendedErrors.h"

#include <QMessageBox>
#include <QTimer>

#include <algorithm>

namespace quenza {

Application &Application::instance() {
    static Application application;
    return application;
}

// Id 0, or an id that matches no widget of this process, leaves the owner null.
void Application::setOwnerWindowId(WId id) { m_owner = id ? QWidget::find(id) : nullptr; }

void Application::setHint(const QString &hint) {
    if (hint == m_hint)
        return;
    m_hint = hint;
    Q_EMIT hintChanged(m_hint);
}

void Application::handleError(std::exception_ptr error) noexcept {
    try {
        if (m_errorHandler) {
            try {
                m_errorHandler(error);
                return;
            } catch (...) {
                // An error of the error event itself goes to the default display.
                error = std::current_exception();
            }
        }
        QString text;
        try {
            // Rethrowing is the way to reach the typed exception behind the pointer and read its
            // message.
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            text = messageOf(e);
        } catch (...) {
            text = QStringLiteral("Unknown error");
        }
        if (unattended::active())
            unattended::reportError(QStringLiteral("X"), m_title, text);
        else
            QMessageBox::critical(m_owner, m_title, text);
    } catch (...) {
        // The default display is the last line of defence: an error inside it has nowhere to go.
    }
}

// An object not in the owned list is left alone.
void Application::destroy(QObject *object) {
    auto found = std::find_if(m_owned.begin(), m_owned.end(), [object](const auto &owned) { return owned.get() == object; });
    if (found != m_owned.end())
        m_owned.erase(found);
}

void Application::destroyOwned() {
    // The last object in the list goes first.
    while (!m_owned.empty())
        m_owned.pop_back();
}

void Application::terminate() {
    if (m_terminating)
        return;
    // Set before the timer is queued, so repeated calls do not queue a second close. The zero
    // delay lets the running event handler finish before the window closes.
    m_terminating = true;
    QTimer::singleShot(0, this, [this] {
        if (m_mainWindow)
            m_mainWindow->close();
        Q_EMIT terminateRequested();
    });
}

} // namespace quenza
