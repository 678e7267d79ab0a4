#pragma once

#include "support/wan/WanNetwork.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quenza::test {

// Copiar of the transfer tab from a workstation host whose link to the company's FTP server loses
// packets and is cut for a while in the middle of a file. The mirror download runs as the window's
// button runs it: DescargaEspejo::copiar in a Job that journals every file, on this thread, inside
// the workstation's host. When the first Copiar leaves the mirror incomplete, Copiar is pressed
// once more after the link has come back, as a user would.
//
// The served tree: /NORTE with small files before and after the large one that the cut hits
// (CutFile), and /SUR with small files only.
struct LossyCopiarOptions {
    double lossPercent = 2;
    std::chrono::seconds cut{10};
    qint64 cutFileBytes = 32 << 20;
    // The client's QUENZA_SOAP_IDLE_TIMEOUT (seconds without a byte before a call gives up) for
    // the runs; 0 keeps the default.
    int idleTimeoutSeconds = 0;
};

struct LossyCopiarRun {
    QStringList log;                    // the memo's lines
    QList<QStringList> journal;         // the fields of each journal line it wrote
    QMap<QString, qint64> bytesByFile;  // by remote path: bytes the job was told arrived
    QStringList wrongFinalFiles;        // mirror files under a final name whose bytes are not the server's
    QStringList partialFiles;           // hidden partial files in the mirror after it
    bool complete = false;              // every served file in the mirror, byte for byte
    double seconds = 0;
};

struct LossyCopiar {
    static inline const QString CutFile = QStringLiteral("/NORTE/grande.bin");
    QList<LossyCopiarRun> runs;
    qint64 cutAtByte = -1; // bytes of CutFile received when the link was cut; -1: never cut
    qint64 cutFileBytes = 0;
    QString serviceLog;
};

// Needs a network with `workstation` and `ftpHost`, root and an FTP server (WanFileSite). Throws
// std::runtime_error when the servers cannot start.
LossyCopiar runLossyCopiar(WanNetwork &network, int workstation, int ftpHost, const LossyCopiarOptions &options);

} // namespace quenza::test
