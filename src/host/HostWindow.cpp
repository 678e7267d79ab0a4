#include "host/HostWindow.h"

#include "platform/Errors.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <utility>

namespace quenza::host {

HostWindow::HostWindow(ErrorReporter reporter, QWidget *parent)
    : QMainWindow(parent)
    , m_reporter(std::move(reporter))
    , m_frame(new QWidget(this))
    , m_frameLayout(new QVBoxLayout(m_frame)) {
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(QStringLiteral("Quenza"));
    m_frame->setObjectName(QStringLiteral("HostFrame"));
    m_frameLayout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(m_frame);
    m_frame->installEventFilter(this);
    // Room for the module's window and its tabs within the limits the host sets (18 and 2 pixels
    // less than the frame).
    resize(1000, 740);
}

// The module's window is a child of the frame: the module must destroy it before the frame goes.
HostWindow::~HostWindow() {
    unloadModule();
}

bool HostWindow::loadModule(const QString &path, const SessionTexts &texts) {
    unloadModule();
    try {
        m_module.open(path);
        leaveStartMarker(QFileInfo(path).absolutePath());
        const WId handle = m_module.start(m_frame->winId(), texts);
        QWidget *window = QWidget::find(handle);
        if (!window)
            throw Error(QStringLiteral("Cannot show the module %1: its window %2 is not a window of this process")
                            .arg(path)
                            .arg(handle));
        m_moduleWindow = window;
        m_frameLayout->addWidget(window);
        window->installEventFilter(this);
        m_module.changeSize(m_frame->height(), m_frame->width());
        return true;
    } catch (const std::exception &error) {
        unloadModule();
        report(messageOf(error));
        return false;
    }
}

void HostWindow::leaveStartMarker(const QString &moduleFolder) {
    try {
        m_startMarker.leave(moduleFolder, StartMarker::textForNow());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "quenza-host: no start marker left: %s\n", messageOf(error).toLocal8Bit().constData());
    }
}

void HostWindow::unloadModule() {
    if (m_moduleWindow)
        m_moduleWindow->removeEventFilter(this);
    m_moduleWindow = nullptr;
    m_module.close();
}

bool HostWindow::saveScreenshot(const QString &fileName) {
    m_frameLayout->activate();
    if (grab().save(fileName, "PNG"))
        return true;
    report(QStringLiteral("Cannot save the screenshot %1").arg(fileName));
    return false;
}

void HostWindow::closeEvent(QCloseEvent *event) {
    // The module's window may refuse while a long operation runs (it asks first, and closes itself
    // once the operation has stopped); the frame stays until then.
    if (m_moduleWindow && m_moduleWindow->isVisible() && !m_moduleWindow->close()) {
        event->ignore();
        return;
    }
    unloadModule();
    QMainWindow::closeEvent(event);
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_frame && event->type() == QEvent::Resize)
        m_module.changeSize(m_frame->height(), m_frame->width());
    else if (watched == m_moduleWindow && event->type() == QEvent::Close)
        // The window may still refuse to close, and the module's code is running: decide on the
        // next turn of the event loop.
        QTimer::singleShot(0, this, &HostWindow::moduleWindowClosing);
    return QMainWindow::eventFilter(watched, event);
}

void HostWindow::moduleWindowClosing() {
    if (!m_moduleWindow || m_moduleWindow->isVisible())
        return;
    unloadModule();
    close();
}

void HostWindow::report(const QString &message) {
    if (m_reporter) {
        m_reporter(message);
        return;
    }
    std::fprintf(stderr, "quenza-host: %s\n", message.toLocal8Bit().constData());
    QMessageBox::critical(this, windowTitle(), message);
}

} // namespace quenza::host
