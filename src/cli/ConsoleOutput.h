#pragma once

#include "platform/Job.h"
#include "platform/LogSink.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdio>

namespace quenza::cli {

// Where a run talks to a person: the log lines of the operations and the progress of the job that
// runs. On a terminal the progress is one line rewritten in place (the file or, between files, what
// the job does; bytes, speed, time left), which each log line pushes up; otherwise the progress is
// a plain line now and then.
class ConsoleOutput final : public QObject, public LogSink {
    Q_OBJECT

public:
    explicit ConsoleOutput(std::FILE *stream);
    ~ConsoleOutput() override;

    void clear() override {}
    void append(const QString &line) override;

    // Follows `job` until it finishes.
    void follow(const Job &job);
    // The progress of `progress` as one line ("Clasificar: A0101.txt — 3 de 10 archivos, ..."), at
    // most `width` characters when it is above 0.
    static QString progressLine(const JobProgress &progress, qsizetype width = 0);

private:
    void showProgress(const JobProgress &progress);
    void endProgress();
    void write(const QString &text);

    std::FILE *m_stream;
    bool m_terminal;
    bool m_progressShown = false;
    QElapsedTimer m_sinceLastPlainLine;
};

} // namespace quenza::cli
