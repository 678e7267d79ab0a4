#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace quenza::test {

// How a run of the built quenza-transfer ended.
struct TransferRun {
    int exitCode = -1;
    QString out;
    QString err;

    // The --json summary on standard output.
    QJsonObject summary() const;
    // Both streams, for failure messages.
    std::string both() const { return QString(out + QStringLiteral("\n--- stderr ---\n") + err).toStdString(); }
};

// Runs quenza-transfer with `arguments` in this test's environment (its $QUENZA_HOME, class
// registry and folders), standard input a pipe (no terminal), and waits for its end.
TransferRun runTransfer(const QStringList &arguments);

// A file only its owner may read, holding `secret`, under `folder`.
QString secretFile(const QString &folder, const QString &name, const QByteArray &secret);

// The lines of today's transfer journal, each with its time left out and `roots` replaced by
// <0>, <1>, ...; a backup folder's date and time become [fecha].
QStringList journalLines(const QStringList &roots);

} // namespace quenza::test
