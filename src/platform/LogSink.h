#pragma once

#include <QString>
#include <QStringList>

namespace quenza {

// Where a widget-free operation writes its report: the window hands in its memo (TxtLogCla and
// the like) behind this interface; a job hands out a buffered one that passes the lines on at its
// own rate.
class LogSink {
public:
    virtual ~LogSink() = default;

    virtual void clear() = 0;
    // One line, as it is to appear.
    virtual void append(const QString &line) = 0;
    // Several lines at once, in order, exactly as appending each would show them; a sink that can
    // take them in one step (a memo lays them out once instead of once a line) overrides it.
    virtual void appendAll(const QStringList &lines) {
        for (const QString &line : lines)
            append(line);
    }
};

} // namespace quenza
