#pragma once

// The error-display library "ZOpError.dll" (libZOpError.so): shows one error of a process window
// in a modal dialog with the window's title, the kind of the error and its message.

#include "suite/SuiteExport.h"

#include <stdint.h>
#include <uchar.h>

// The error object handed to the dialog. Texts are NUL-terminated UTF-16; a null text counts as
// empty.
typedef struct ZOpErrorInfo {
    const char16_t *message;   // the error's message, shown as it stands
    const char16_t *className; // the error's class ("quenza::DatabaseError"), shown as detail
} ZOpErrorInfo;

// Shows the error dialog modally over the window `window` (a native window id of this process;
// 0 or an unknown id centres it on the screen) and returns when the user closes it.
//   title        the process window's title, the dialog's caption
//   kind         one letter: "R" out of system resources, "D" database, "C" conversion,
//                "X" any other error, "G" no error object (then `error` may be null)
//   helpContext  help context of the error; 0 for none
// Without a running Qt application the error is written to the standard error stream instead.
ZOP_EXPORT void PGnMostrarError(uintptr_t window, const char16_t *title, const char16_t *kind, int32_t helpContext,
                                const ZOpErrorInfo *error);

typedef void (*ZOpMostrarErrorFunction)(uintptr_t window, const char16_t *title, const char16_t *kind,
                                        int32_t helpContext, const ZOpErrorInfo *error);
