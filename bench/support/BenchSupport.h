#pragma once

#include <QString>
#include <QStringList>

// What the benchmarks share: sample files, running a baseline program with its time and peak
// memory, and the peak memory of a running process.
namespace quenza::bench {

struct ChildRun {
    double seconds = 0;
    long peakKb = 0; // peak resident memory of the process that ran
};

// A file of `size` bytes of a fixed, not trivially compressible pattern.
void writePatternFile(const QString &path, qint64 size);

// Runs a program to its end; its time and peak memory come from wait4. Raises std::runtime_error
// when it cannot start or does not exit with 0.
ChildRun runChild(const QStringList &arguments);

// The peak resident memory of a running process, from /proc; -1 when it cannot be read.
long peakResidentKb(qint64 pid);

} // namespace quenza::bench
