#pragma once

class QWidget;

namespace quenza {

// The parent of every dialog and message box of the module: the application's owner window (the
// host's frame). A process form disables itself while a dialog is modal; a dialog parented to the
// form would be disabled with it, so no dialog is ever a child of a form. Without an owner window
// (a form shown on its own) a dialog has no parent.
QWidget *dialogParent();

// The form a control sits on: its nearest ancestor that is a window of its own or that the owner
// window holds directly. Null for a control on no form.
QWidget *owningForm(QWidget *control);

} // namespace quenza
