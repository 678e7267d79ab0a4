#pragma once

// The start hand-over library "ZOpParams.dll" (libZOpParams.so). The suite's menu leaves a marker
// text in it before it starts a module in the same process; the module reads the marker at sign-on
// and consumes it by setting empty text. The marker lives in process memory only.

#include "suite/SuiteExport.h"

#include <uchar.h>

// Sets *params to the current marker: a NUL-terminated UTF-16 text owned by the library, valid
// until the next SetParams call; empty text (never null) when no marker was left.
ZOP_EXPORT void GetParams(const char16_t **params);
// Replaces the marker with a copy of `params` (NUL-terminated UTF-16); null means empty text.
ZOP_EXPORT void SetParams(const char16_t *params);

typedef void (*ZOpGetParamsFunction)(const char16_t **params);
typedef void (*ZOpSetParamsFunction)(const char16_t *params);
