#pragma once

#include "platform/Errors.h"

#include <QString>

namespace quenza::cli {

// What a run of quenza-transfer ends with; --help lists the same codes.
enum class ExitCode : int {
    Done = 0,             // every step done, no file failed
    DoneWithFailures = 1, // something was done, but a file or a step failed
    Usage = 2,            // nothing done: the command line or the job file is wrong
    SignOn = 3,           // nothing done: the application server, the sign-on or the company refused
    Settings = 4,         // nothing done: the company's transfer settings are missing or unusable
    StepFailed = 5,       // nothing done: the first step failed before it did anything
    Busy = 6,             // nothing done: another run of the same job is running (--no-wait)
    Cancelled = 130,      // interrupted (SIGINT) before the end
};

// An error that ends the run before any step starts, with the exit code that says why.
class Refusal final : public Error {
public:
    Refusal(ExitCode code, const QString &message)
        : Error(message)
        , m_code(code) {}
    ExitCode code() const { return m_code; }

private:
    ExitCode m_code;
};

} // namespace quenza::cli
