#pragma once

// The note-printing library "ZOpNota.dll" (libZOpNota.so): prints the notes of a notes list.

#include "suite/SuiteExport.h"

#include <stdint.h>
#include <uchar.h>

// Prints the notes that `commandText` selects, read through `server` (a
// quenza::dataset::RemoteServer of the caller's process) from provider "DtsPGnNotas". The list's
// parameters take the request's values: P_FOR_NOTA the form, P_USU_NOTA the user, P_CAM_NOTA the
// field and P_CON_CAMP the subject value (all upper-cased). The report names the user ("gStCodUsua").
// Interactively the print dialog is shown over `window` (a native window id of this process, or 0);
// when the process runs unattended the notes are written as a PDF file to
// $QUENZA_HOME/NM/Wrk/<form>-Notas.pdf instead. Texts are NUL-terminated UTF-16. Returns 0 when
// printed or cancelled; otherwise a non-zero code and the reason in `message` (at most
// `messageSize` units including the NUL).
ZOP_EXPORT int32_t PImprimirNota(uintptr_t window, void *server, const char16_t *user, const char16_t *commandText,
                                 const char16_t *alias, const char16_t *subject, const char16_t *field,
                                 const char16_t *form, char16_t *message, int32_t messageSize);

// The same notes written as a PDF file to `pdfPath`, without any dialog.
ZOP_EXPORT int32_t PImprimirNotaPdf(void *server, const char16_t *user, const char16_t *commandText,
                                    const char16_t *alias, const char16_t *subject, const char16_t *field,
                                    const char16_t *form, const char16_t *pdfPath, char16_t *message,
                                    int32_t messageSize);

typedef int32_t (*ZOpImprimirNotaFunction)(uintptr_t window, void *server, const char16_t *user,
                                           const char16_t *commandText, const char16_t *alias, const char16_t *subject,
                                           const char16_t *field, const char16_t *form, char16_t *message,
                                           int32_t messageSize);
typedef int32_t (*ZOpImprimirNotaPdfFunction)(void *server, const char16_t *user, const char16_t *commandText,
                                              const char16_t *alias, const char16_t *subject, const char16_t *field,
                                              const char16_t *form, const char16_t *pdfPath, char16_t *message,
                                              int32_t messageSize);
