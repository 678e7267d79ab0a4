#pragma once

#include "platform/LogSink.h"

namespace quenza::transfer {

using quenza::LogSink;

} // namespace quenza::transfer
