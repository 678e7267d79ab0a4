#pragma once

#include "cli/ExitCode.h"
#include "cli/TransferSteps.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace quenza::cli {

// The end of a run: its steps' results, the exit code they give and the --json summary.
class RunSummary final {
public:
    QString job;
    int company = 0;
    bool preview = false;
    QList<StepResult> steps;
    QStringList notRun; // steps left out after the first that failed

    // Cancelled when a step was cancelled; nothing done when the first step failed before it did
    // anything; done with failures when a step failed or a file did; done otherwise.
    ExitCode exitCode() const;
    // The summary as one JSON document, for a refused run too (`refusal` holds why).
    QByteArray json(ExitCode code, const QString &refusal = {}) const;
};

} // namespace quenza::cli
