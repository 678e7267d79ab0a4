// The progress line fitted to a terminal's width: the path gives way from its beginning, the
// file's name and the figures stay.

#include "cli/ConsoleOutput.h"

#include <gtest/gtest.h>

using namespace quenza;
using quenza::cli::ConsoleOutput;

namespace {

// Gives the cases the same figures, 3 of 10 files and no bytes, so the end of the line is constant
// and only the text before it varies. That text is passed as `file` or, for a step that has no
// current file, as `activity`.
JobProgress copying(const QString &file, const QString &activity = {}) {
    JobProgress progress;
    progress.operation = QStringLiteral("Clasificar");
    progress.currentFile = file;
    progress.activity = activity;
    progress.filesDone = 3;
    progress.filesTotal = 10;
    progress.bytesDone = 0;
    progress.bytesTotal = 0;
    return progress;
}

TEST(ConsoleOutputProgressLine, FitsTheWidthByShorteningThePathFromItsBeginning) {
    const QString figures = QStringLiteral(" — 3 de 10 archivos, 0 bytes de 0 bytes, detenido");
    const QString file = QStringLiteral("/datos/espejo/REGIONAL NORTE/ENERO/A020124PED_1.txt");
    struct Case {
        const char *name;
        JobProgress progress;
        qsizetype width;
        QString line;
    };
    // The shortened cases are exact fits. "Clasificar: " takes 12 characters and `figures` 49, so
    // a width of 85 leaves 24: the ellipsis and the path's last 23 characters,
    // "/ENERO/A020124PED_1.txt". A width of 75 leaves 14. At 40 not even the figures fit, so the
    // colon goes with the path and the rest is cut.
    const Case cases[] = {
        {"no width: whole", copying(file), 0, QStringLiteral("Clasificar: ") + file + figures},
        {"room enough: whole", copying(file), 200, QStringLiteral("Clasificar: ") + file + figures},
        {"the path's beginning gives way", copying(file), 85,
         QStringLiteral("Clasificar: …/ENERO/A020124PED_1.txt") + figures},
        {"an activity likewise", copying({}, QStringLiteral("Listando /REGIONAL NORTE/ENERO (2 de 3)")), 75,
         QStringLiteral("Clasificar: …NERO (2 de 3)") + figures},
        {"no room for the path: the figures, cut at the width", copying(file), 40,
         QString(QStringLiteral("Clasificar") + figures).left(40)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = ConsoleOutput::progressLine(c.progress, c.width);
        EXPECT_EQ(line, c.line);
        // Width 0 means no limit, so the bound applies to positive widths.
        if (c.width > 0) {
            EXPECT_LE(line.size(), c.width);
        }
    }
}

} // namespace
