#pragma once

#include <QString>

namespace quenza::transfer {

// Where a widget-free operation writes its report: the window hands in its memo (TxtLogCla and
// the like) behind this interface.
class LogSink {
public:
    virtual ~LogSink() = default;

    virtual void clear() = 0;
    // One line, as it is to appear.
    virtual void append(const QString &line) = 0;
};

// How a long operation on the user-interface thread shows that it is alive: the window moves
// ProgressBar1 and, on keepPainting(), processes paint events (never user input).
class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    virtual void setMaximum(qint64 maximum) = 0;
    virtual void setPosition(qint64 position) = 0;
    virtual void keepPainting() = 0;
};

} // namespace quenza::transfer
