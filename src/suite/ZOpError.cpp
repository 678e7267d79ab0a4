/*
 * Turns the C arguments of an error report into Qt strings and picks one of three outlets: the
 * unattended error reporter, the standard error stream, or a modal dialog that blocks until
 * closed.
 */
#include "suite/ZOpError.h"

#include "suite/ErrorDialog.h"
#include "platform/UnattendedErrors.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

namespace {

QString fromUtf16(const char16_t *text) {
    return text ? QString::fromUtf16(text) : QString();
}

} // namespace

ZOP_EXPORT void PGnMostrarError(uintptr_t window, const char16_t *title, const char16_t *kind, int32_t helpContext,
                                const ZOpErrorInfo *error) {
    try {
        quenza::suite::ErrorDialog::Report report;
        report.title = fromUtf16(title);
        report.kind = fromUtf16(kind);
        report.helpContext = helpContext;
        if (error) {
            report.message = fromUtf16(error->message);
            report.className = fromUtf16(error->className);
        }
        // Checked before any widget work, so an unattended run never waits for someone to close a
        // dialog.
        if (quenza::unattended::active()) {
            quenza::unattended::reportError(report.kind, report.title, report.message);
            return;
        }
        // Widgets need a QApplication; a plain QCoreApplication fails this cast too.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            std::fprintf(stderr, "%s\n", quenza::suite::ErrorDialog::reportText(report).toLocal8Bit().constData());
            return;
        }
        // The id may belong to a child widget, so its top-level window becomes the parent.
        QWidget *parent = window != 0 ? QWidget::find(WId(window)) : nullptr;
        quenza::suite::ErrorDialog dialog(report, parent ? parent->window() : nullptr);
        dialog.exec();
    } catch (...) {
        // Nothing may cross the C boundary; an error that cannot even be shown is dropped.
    }
}
