#pragma once

#include "support/wan/WanAppServer.h"
#include "support/wan/WanNetwork.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quenza::test {

// Copiar of the transfer tab from a workstation host whose link to the company's FTP server loses
// packets and is cut for a while in the middle of a file, through the module's window: signed on
// to the company server over the network, "Conectar" against the FTP server through the
// workstation's file-transfer service, the mirror folder typed, and BtnCopiar clicked. When the
// first Copiar leaves the mirror incomplete, Copiar is clicked once more after the link has come
// back, as a user would. Runs on the interface thread, which it moves into the workstation's host
// meanwhile.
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
    QStringList log;             // the lines the window's memo gained
    QList<QStringList> journal;  // the fields of each journal line it wrote
    QStringList wrongFinalFiles; // mirror files under a final name whose bytes are not the server's
    QStringList partialFiles;    // hidden partial files in the mirror after it
    bool complete = false;       // every served file in the mirror, byte for byte
    double seconds = 0;
};

struct LossyCopiar {
    static inline const QString CutFile = QStringLiteral("/NORTE/grande.bin");
    QList<LossyCopiarRun> runs;
    qint64 cutAtByte = -1; // bytes of CutFile in its partial file when the link was cut; -1: never cut
    qint64 cutFileBytes = 0;
    QString serviceLog;
};

// The journal's line for a remote file in a run (its fields), or empty.
QStringList journalLine(const LossyCopiarRun &run, const QString &remote);
// Bytes the run wrote of a remote file, as its journal line says (0 when it failed).
qint64 journalBytes(const LossyCopiarRun &run, const QString &remote);

// Needs a network with `workstation` and `ftpHost`, `server` running on it, root and an FTP server
// (WanFileSite). Sets company 1's transfer settings and file-transfer service. Throws
// std::runtime_error when a server cannot start or the window does not sign on or connect.
LossyCopiar runLossyCopiar(WanNetwork &network, const WanAppServer &server, int workstation, int ftpHost,
                           const LossyCopiarOptions &options);

} // namespace quenza::test
