#pragma once

#include "platform/LogSink.h"

namespace quenza::transfer {

using quenza::LogSink;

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
