#pragma once

namespace quenza {

// Makes Qt's standard buttons and dialogs (message boxes, the folder browser, the calendar) speak
// Spanish: loads Qt's own Spanish translations and makes Spanish the default locale of the widgets
// created from then on. Runs once per process; later calls do nothing.
void installSpanishDialogs();

} // namespace quenza
