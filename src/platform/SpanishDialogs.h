#pragma once

class QFileDialog;

namespace quenza {

// Makes Qt's standard buttons and dialogs (message boxes, the folder browser, the calendar) speak
// Spanish: loads Qt's own Spanish translations and makes Spanish the default locale of the widgets
// created from then on. Runs once per process; later calls do nothing.
void installSpanishDialogs();

// What Qt's translations leave out of a file dialog: the kinds of entry ("Carpeta", "Unidad"), and
// dates and sizes, which Qt's file model writes in the process's system locale (English under the
// C locale) instead of the default one. Also widens the columns so that their Spanish titles fit,
// and the dialog so that the columns fit. Call before the dialog is shown.
void speakSpanish(QFileDialog &dialog);

} // namespace quenza
