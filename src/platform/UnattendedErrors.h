#pragma once

#include <QString>

namespace quenza::unattended {

// Unattended runs (automated tests, the headless screenshot run) set QUENZA_UNATTENDED: an error
// that would open a dialog nobody can close is written to standard error instead, and appended
// to the file QUENZA_ERROR_LOG names, one JSON object a line ({"kind", "title", "message"}).
bool active();
void reportError(const QString &kind, const QString &title, const QString &message);
// How many errors this process reported so far, for a headless run that must fail on any.
int errorsReported();

} // namespace quenza::unattended
