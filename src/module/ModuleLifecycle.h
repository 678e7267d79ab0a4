#pragma once

#include "module/VEvUvada.h"

#include <QString>

// The module's life between the host's load and unload calls: what the exported entry points do,
// in C++ (the entry points only convert their arguments and keep errors from crossing into the
// host).
namespace quenza::module {

// Fills the session context, creates the data module and then the main window through the
// application object, and returns the main window's window id. A second load first unloads the
// module loaded before.
WId loadModule(const ArgumentosCarga &arguments);

// Closes the main window (its close handling runs) and destroys it, then destroys the data module.
// Does nothing when nothing is loaded.
void unloadModule();

// The size limits of the main window; nothing happens without one.
void changeHeight(int alto);
void changeSize(int alto, int ancho);
// The same from decimal texts; a text that is not a decimal integer raises ConversionError and
// changes nothing.
void changeSizeFromTexts(const QString &alto, const QString &ancho);

} // namespace quenza::module
