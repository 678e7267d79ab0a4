#include "support/wan/WanLossyCopiar.h"

#include "platform/Job.h"
#include "platform/JobJournal.h"
#include "platform/LogSink.h"
#include "support/wan/WanFileSite.h"
#include "transfer/DescargaEspejo.h"
#include "transfer/ServicioFTP.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>
#include <thread>

namespace quenza::test {

namespace {

constexpr qint64 SmallFileBytes = 64 << 10;

class Memo final : public LogSink {
public:
    void clear() override { lines.clear(); }
    void append(const QString &line) override { lines.append(line); }
    QStringList lines;
};

// The job as DescargaEspejo sees it, passed through whole; it also counts each file's bytes and
// cuts the link once `cutFile` has received `cutAt` bytes.
class CutMidFile final : public JobReport {
public:
    CutMidFile(JobReport &job, QString cutFile, qint64 cutAt, QMap<QString, qint64> &bytesByFile,
               std::function<void(qint64)> cut)
        : m_job(job)
        , m_cutFile(std::move(cutFile))
        , m_cutAt(cutAt)
        , m_bytesByFile(bytesByFile)
        , m_cut(std::move(cut)) {}

    void addToTotals(qint64 files, qint64 bytes) override { m_job.addToTotals(files, bytes); }
    void beginFile(const QString &source, const QString &target, qint64 size, FileAction action) override {
        m_current = source;
        m_job.beginFile(source, target, size, action);
    }
    void addBytes(qint64 bytes) override {
        const qint64 received = m_bytesByFile[m_current] += bytes;
        if (m_cut && m_current == m_cutFile && received >= m_cutAt) {
            m_cut(received);
            m_cut = nullptr;
        }
        m_job.addBytes(bytes);
    }
    void endFile(FileResult result, const QString &reason, const QByteArray &sha256) override {
        m_job.endFile(result, reason, sha256);
    }
    LogSink &buffered(LogSink &memo) override { return m_job.buffered(memo); }
    void checkCancelled() override { m_job.checkCancelled(); }

private:
    JobReport &m_job;
    const QString m_cutFile;
    const qint64 m_cutAt;
    QMap<QString, qint64> &m_bytesByFile;
    std::function<void(qint64)> m_cut;
    QString m_current;
};

QByteArray randomBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / qint64(sizeof(quint32)));
    return bytes;
}

void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path + QStringLiteral(".tmp"));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush())
        throw std::runtime_error("Lossy Copiar: cannot write " + path.toStdString());
    file.close();
    if (!QFile::rename(file.fileName(), path))
        throw std::runtime_error("Lossy Copiar: cannot rename " + path.toStdString());
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The served files by remote path.
QMap<QString, QByteArray> makeTree(const QString &root, qint64 cutFileBytes) {
    QMap<QString, QByteArray> files;
    for (int i = 1; i <= 5; ++i) {
        files.insert(QStringLiteral("/NORTE/a%1.dat").arg(i, 2, 10, QLatin1Char('0')), randomBytes(SmallFileBytes));
        files.insert(QStringLiteral("/NORTE/m%1.dat").arg(i, 2, 10, QLatin1Char('0')), randomBytes(SmallFileBytes + i));
    }
    for (int i = 1; i <= 10; ++i)
        files.insert(QStringLiteral("/SUR/s%1.dat").arg(i, 2, 10, QLatin1Char('0')), randomBytes(SmallFileBytes - i));
    files.insert(LossyCopiar::CutFile, randomBytes(cutFileBytes));
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        writeFile(root + file.key(), file.value());
    return files;
}

// What the mirror holds against the served files.
void inspectMirror(const QString &mirror, const QMap<QString, QByteArray> &served, LossyCopiarRun &run) {
    QDirIterator entries(mirror, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QMap<QString, bool> seen;
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString remote = QLatin1Char('/') + QDir(mirror).relativeFilePath(path);
        if (QFileInfo(path).fileName().startsWith(QLatin1Char('.'))) {
            run.partialFiles.append(remote);
            continue;
        }
        const auto file = served.constFind(remote);
        if (file == served.cend() || readFile(path) != file.value())
            run.wrongFinalFiles.append(remote);
        else
            seen.insert(remote, true);
    }
    run.complete = run.wrongFinalFiles.isEmpty() && seen.size() == served.size();
}

} // namespace

LossyCopiar runLossyCopiar(WanNetwork &network, int workstation, int ftpHost, const LossyCopiarOptions &options) {
    QTemporaryDir tree(QDir::tempPath() + QStringLiteral("/quenza-wan-ftp-XXXXXX"));
    QTemporaryDir mirror(QDir::tempPath() + QStringLiteral("/quenza-wan-mirror-XXXXXX"));
    QTemporaryDir journalFolder(QDir::tempPath() + QStringLiteral("/quenza-wan-journal-XXXXXX"));
    if (!tree.isValid() || !mirror.isValid() || !journalFolder.isValid())
        throw std::runtime_error("Lossy Copiar: no temporary folder");
    const QMap<QString, QByteArray> served = makeTree(tree.path(), options.cutFileBytes);
    WanFileSite site(network, ftpHost, workstation, tree.path());

    const QByteArray idleSetting = qgetenv("QUENZA_SOAP_IDLE_TIMEOUT");
    if (options.idleTimeoutSeconds > 0)
        qputenv("QUENZA_SOAP_IDLE_TIMEOUT", QByteArray::number(options.idleTimeoutSeconds));
    const auto restore = qScopeGuard([&] {
        if (idleSetting.isNull())
            qunsetenv("QUENZA_SOAP_IDLE_TIMEOUT");
        else
            qputenv("QUENZA_SOAP_IDLE_TIMEOUT", idleSetting);
    });
    network.lose(workstation, options.lossPercent);

    transfer::DatosServicioFTP datos;
    datos.urlServicio = site.serviceUrl();
    datos.servidor = site.ftp().host;
    datos.puerto = QString::number(site.ftp().port);
    datos.usuario = site.ftp().user;
    datos.contrasena = site.ftp().password;

    LossyCopiar outcome;
    outcome.cutFileBytes = options.cutFileBytes;
    JobJournal journal(journalFolder.path());
    std::thread mender; // brings the lossy link back once the cut has lasted its time
    const auto joinMender = qScopeGuard([&] {
        if (mender.joinable())
            mender.join();
    });
    const auto cut = [&](qint64 received) {
        outcome.cutAtByte = received;
        network.cut(workstation);
        mender = std::thread([&network, workstation, options] {
            std::this_thread::sleep_for(options.cut);
            network.lose(workstation, options.lossPercent);
        });
    };

    const InHost inside(network, workstation);
    constexpr int MostCopiars = 2; // the first, and once more as a user presses again
    for (int press = 0; press < MostCopiars; ++press) {
        if (press > 0 && mender.joinable())
            mender.join(); // the user presses again once the link is back
        LossyCopiarRun run;
        Memo memo;
        const qsizetype journalBefore = journal.read(QDate::currentDate()).size();
        QElapsedTimer clock;
        clock.start();
        Job job(QStringLiteral("Copiar"), &journal, [] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
        job.run([&](JobReport &report) {
            CutMidFile watched(report, LossyCopiar::CutFile, options.cutFileBytes / 3, run.bytesByFile,
                               press == 0 ? std::function<void(qint64)>(cut) : std::function<void(qint64)>());
            transfer::DescargaEspejo(datos, memo, watched)
                .copiar({QStringLiteral("/NORTE"), QStringLiteral("/SUR")}, mirror.path());
        });
        memo.append(job.closingLine());
        run.seconds = double(clock.nsecsElapsed()) / 1e9;
        run.log = memo.lines;
        run.journal = journal.read(QDate::currentDate()).mid(journalBefore);
        inspectMirror(mirror.path(), served, run);
        const bool complete = run.complete;
        outcome.runs.append(std::move(run));
        if (complete)
            break;
    }
    outcome.serviceLog = site.serviceLog();
    return outcome;
}

} // namespace quenza::test
