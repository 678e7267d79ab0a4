#pragma once

#include "framework/InstanceDirectory.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLocalServer;

namespace quenza::framework {

// The entry of one window of this process in the instance folder, for as long as the object
// lives: it keeps the entry's class and title in step with the window, and listens for another
// instance that asks this one to come to the front. Destroying it removes the entry.
class InstanceRegistration final : public QObject {
    Q_OBJECT

public:
    // Raises quenza::OSError when the entry cannot be written.
    InstanceRegistration(QWidget *window, const InstanceDirectory &directory);
    ~InstanceRegistration() override;

    const QString &id() const { return m_id; }
    QWidget *window() const { return m_window; }

    // Asks the instance of `entry` to bring its window to the front. Returns whether the request
    // was delivered.
    static bool requestRaise(const InstanceEntry &entry);

    // The window's class and title as an entry records them: at most 512 characters each.
    static QString classNameOf(const QWidget *window);
    static QString titleOf(const QWidget *window);

Q_SIGNALS:
    // Another instance asked this one to come to the front (after the window was raised).
    void raiseRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void writeEntry();
    void bringToFront();
    void readRequests();

    InstanceDirectory m_directory;
    QPointer<QWidget> m_window;
    QString m_id;
    int m_lockFd = -1;
    QLocalServer *m_server;
};

} // namespace quenza::framework
