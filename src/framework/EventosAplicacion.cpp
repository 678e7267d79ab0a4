/*
 * Watches show and hide events across the application and counts the open modal windows, reporting
 * when the count leaves zero and when it returns there.
 */
#include "framework/EventosAplicacion.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

TApplicationEvents::TApplicationEvents(QObject *owner)
    : QObject(owner) {
    setObjectName(QStringLiteral("ApplicationEvents"));
    qApp->installEventFilter(this);
}

TApplicationEvents::~TApplicationEvents() {
    qApp->removeEventFilter(this);
}

bool TApplicationEvents::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
        return false;
    auto *ventana = qobject_cast<QWidget *>(watched);
    if (!ventana || !ventana->isWindow() || !ventana->isModal())
        return false;
    if (event->type() == QEvent::Show) {
        // Two nested dialogs take the count through 1, 2, 1, 0: OnModalBegin runs at the first
        // step and OnModalEnd at the last. The count moves even when no callback is set.
        if (m_abiertos++ == 0 && OnModalBegin)
            OnModalBegin();
    } else if (m_abiertos > 0 && --m_abiertos == 0 && OnModalEnd) {
        OnModalEnd();
    }
    return false;
}
