/*
 * Walks up from a control to the form that holds it, and takes the parent for dialogs from the
 * same owner window that can end that walk.
 */
#include "platform/DialogOwner.h"

#include "platform/Application.h"

#include <QWidget>

namespace quenza {

QWidget *dialogParent() {
    return Application::instance().ownerWindow();
}

QWidget *owningForm(QWidget *control) {
    const QWidget *owner = Application::instance().ownerWindow();
    for (QWidget *widget = control; widget; widget = widget->parentWidget()) {
        if (widget->isWindow() || (owner && widget->parentWidget() == owner))
            return widget;
    }
    return nullptr;
}

} // namespace quenza
