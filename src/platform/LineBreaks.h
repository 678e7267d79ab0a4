#pragma once

#include <QString>

namespace quenza {

// The module's messages break their lines with a lone carriage return, as the suite's dialogs
// always did; Qt's labels break only at a line feed and would run the two lines together. Returns
// the text with every CR LF and every lone CR turned into one line feed, for showing it.
QString withLineFeeds(const QString &text);

} // namespace quenza
