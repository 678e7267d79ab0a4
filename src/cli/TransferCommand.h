#pragma once

#include <QStringList>

namespace quenza::cli {

// quenza-transfer: the arguments after the program name in, the exit code out (see ExitCode.h).
// Reads the job file, refuses what cannot run before touching anything, takes the job's lock,
// signs on, runs the steps in order until one fails, prints the summary.
int runTransferCommand(const QStringList &arguments);

} // namespace quenza::cli
