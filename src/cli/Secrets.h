#pragma once

#include <QString>

#include <optional>

namespace quenza::cli {

// The first line of `path`, a secret (password or ticket). The file must be a regular file of the
// user running the program that neither its group nor others may read or write; anything else is
// refused with Refusal(Usage) before the secret is read, so a file left readable is noticed.
QString readSecretFile(const QString &path);

// Asks `prompt` on the controlling terminal with echo off and returns what was typed; none when
// there is no terminal.
std::optional<QString> askSecretOnTerminal(const QString &prompt);

// Whether standard input is a terminal a person can answer on.
bool hasTerminal();

} // namespace quenza::cli
