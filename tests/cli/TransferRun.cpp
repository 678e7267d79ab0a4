/*
 * Runs the quenza-transfer program as a child process and turns what it leaves behind into values
 * a test can compare. The run's streams and exit code land in a TransferRun, whose summary is
 * parsed from standard output on request. Journal lines are rewritten so that folders and times,
 * which differ from run to run, become fixed marks.
 */
#include "TransferRun.h"

#include "platform/JobJournal.h"
#include "support/TestEnvironment.h"

#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

namespace quenza::test {

QJsonObject TransferRun::summary() const {
    // Output that is not a JSON object gives an empty object, not an error.
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

TransferRun runTransfer(const QStringList &arguments) {
    QProcess process;
    process.setProgram(builtBinary(QStringLiteral("quenza-transfer")));
    process.setArguments(arguments);
    process.start();
    process.closeWriteChannel();
    TransferRun run;
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
    }
    // A run killed after the four-minute limit counts as a crash exit, so it gives -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString secretFile(const QString &folder, const QString &name, const QByteArray &secret) {
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(secret + '\n');
    file.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

QStringList journalLines(const QStringList &roots) {
    static const QRegularExpression backupFolder(QStringLiteral("\\[\\d{8} \\d{2}-\\d{2}-\\d{2}\\]"));
    QStringList lines;
    const JobJournal journal(JobJournal::defaultDirectory());
    for (QStringList fields : journal.read(QDate::currentDate())) {
        fields.removeFirst(); // the time
        QString line = fields.join(QLatin1Char('\t'));
        // Roots are replaced in list order, so a nested folder must precede its parent: with /a
        // before /a/b, the path /a/b/x becomes <0>/b/x.
        for (qsizetype i = 0; i < roots.size(); ++i)
            line.replace(roots.at(i), QStringLiteral("<%1>").arg(i));
        line.replace(backupFolder, QStringLiteral("[fecha]"));
        lines.append(line);
    }
    return lines;
}

} // namespace quenza::test
