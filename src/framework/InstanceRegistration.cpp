/*
 * Publishes one window in the instance folder and answers requests to raise it. The constructor
 * works in a fixed order: lock, listening socket, then the entry file, because readers find an
 * instance by its entry and delete it when the lock is free. Afterwards a title change rewrites
 * the entry through the event filter, and a connection on the socket leads through readRequests to
 * bringToFront. requestRaise is the other end of that socket, used by the instance that asks.
 */
#include "framework/InstanceRegistration.h"

#include "platform/Errors.h"
#include "platform/Guarded.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>

namespace quenza::framework {

namespace {

constexpr int MaxNameLength = 512;
// The line feed ends the request, so the receiver can wait for a whole line with canReadLine.
const QByteArray RaiseRequest = QByteArrayLiteral("raise\n");
// Long enough for a busy desktop, short enough not to hang the starting instance.
constexpr int RequestTimeoutMs = 3000;

QString nextId() {
    // Process 4711 gives its first window "4711-1" and the next one "4711-2".
    static std::atomic<int> counter{0};
    return QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace

InstanceRegistration::InstanceRegistration(QWidget *window, const InstanceDirectory &directory)
    : m_directory(directory)
    , m_window(window)
    , m_id(nextId())
    , m_server(new QLocalServer(this)) {
    m_directory.ensureExists();
    // The lock is taken on a private name and then moved into place, so no reader ever sees the
    // lock file unlocked and mistakes a starting instance for a dead one.
    const QString pending = m_directory.lockPath(m_id) + QStringLiteral(".new");
    // Without O_CLOEXEC a program started from this process would inherit the descriptor and could
    // keep the lock held after this process has ended.
    m_lockFd = ::open(QFile::encodeName(pending).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        throw OSError::fromErrno(QStringLiteral("Cannot create the instance lock %1").arg(pending));
    // The lock belongs to the open file, not to its name, so it stays held across the rename.
    if (::flock(m_lockFd, LOCK_EX) != 0 || ::rename(QFile::encodeName(pending).constData(),
                                                    QFile::encodeName(m_directory.lockPath(m_id)).constData()) != 0) {
        // The error is built first because close and remove can change errno.
        const OSError error = OSError::fromErrno(QStringLiteral("Cannot lock the instance entry %1").arg(pending));
        ::close(m_lockFd);
        QFile::remove(pending);
        throw error;
    }

    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A process that died may have left a socket file under the same id, if its process id was
    // reused; listen would then fail because the address is in use.
    QLocalServer::removeServer(m_directory.socketPath(m_id));
    // Without a listening socket the instance is still counted; it just cannot be raised.
    if (m_server->listen(m_directory.socketPath(m_id)))
        connect(m_server, &QLocalServer::newConnection, this, guarded([this] { readRequests(); }));

    writeEntry();
    window->installEventFilter(this);
}

InstanceRegistration::~InstanceRegistration() {
    m_server->close();
    // The entry goes first, so new readers stop finding the instance while its lock is still held.
    QFile::remove(m_directory.entryPath(m_id));
    QFile::remove(m_directory.socketPath(m_id));
    QFile::remove(m_directory.lockPath(m_id));
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString InstanceRegistration::classNameOf(const QWidget *window) {
    return QString::fromLatin1(window->metaObject()->className()).left(MaxNameLength);
}

QString InstanceRegistration::titleOf(const QWidget *window) {
    return window->windowTitle().left(MaxNameLength);
}

void InstanceRegistration::writeEntry() {
    if (!m_window)
        return;
    const QJsonObject object{
        {QStringLiteral("pid"), QCoreApplication::applicationPid()},
        {QStringLiteral("window"), QString::number(quint64(m_window->winId()))},
        {QStringLiteral("class"), classNameOf(m_window)},
        {QStringLiteral("title"), titleOf(m_window)},
    };
    // QSaveFile writes to a temporary file and puts it in place on commit, so a reader meets
    // either the old entry or the new one, not a partly written one.
    QSaveFile file(m_directory.entryPath(m_id));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson()) < 0 || !file.commit())
        throw OSError(QStringLiteral("Cannot write the instance entry %1: %2").arg(file.fileName(), file.errorString()),
                      0);
}

bool InstanceRegistration::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::WindowTitleChange)
        runGuarded([this] { writeEntry(); });
    return QObject::eventFilter(watched, event);
}

void InstanceRegistration::readRequests() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, guarded([this, socket] {
                    if (socket->canReadLine() && socket->readLine() == RaiseRequest)
                        bringToFront();
                }));
        // The request may have arrived before readyRead was connected, and no further signal need
        // follow for it, so the buffer is checked once here. An incomplete line stays buffered
        // until the rest arrives.
        if (socket->canReadLine() && socket->readLine() == RaiseRequest)
            bringToFront();
    }
}

void InstanceRegistration::bringToFront() {
    if (!m_window)
        return;
    // A modal dialog open over the window is what the user works in; that is what comes up.
    QWidget *popup = QApplication::activeModalWidget();
    // With no modal dialog, or when this window is itself the modal one, the window is its own
    // target.
    if (!popup || popup->window() == m_window->window())
        popup = m_window;
    m_window->raise();
    if (popup->isMinimized())
        popup->showNormal();
    else
        popup->activateWindow();
    Q_EMIT raiseRequested();
}

bool InstanceRegistration::requestRaise(const InstanceEntry &entry) {
    QLocalSocket socket;
    socket.connectToServer(entry.socketPath);
    if (!socket.waitForConnected(RequestTimeoutMs))
        return false;
    socket.write(RaiseRequest);
    // waitForBytesWritten also returns false when nothing is left to write, so an empty buffer
    // counts as sent. True means that the bytes left this socket, not that the window was raised.
    // With the wait for the connection, the call can block for up to about six seconds.
    const bool sent = socket.waitForBytesWritten(RequestTimeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}

} // namespace quenza::framework
