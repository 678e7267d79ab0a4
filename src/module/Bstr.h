#pragma once

#include "module/ZVaZeduvApi.h"

#include <QString>

namespace quenza::module {

// The text of a BSTR (its length prefix decides, embedded nulls included); null is empty text.
QString textOfBstr(const char16_t *bstr);
// A new BSTR holding the text; the caller frees it with SysFreeString. Null when memory runs out.
ZVaZeduvBstr newBstr(const QString &text);

} // namespace quenza::module
