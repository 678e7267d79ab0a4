/*
 * Runs the transfer window's Copiar over a lossy link that is cut once in the middle of a chosen
 * file, and records what each click left behind. It builds a random file tree, serves it through a
 * WanFileSite, points company 1 at that site and drives the window's own controls. The click
 * blocks the calling thread, so a second thread watches the partial file grow, cuts the link and
 * restores it. After each click the new log lines, the new journal entries and the mirror's
 * content are collected, and an incomplete mirror gets one more click.
 */
#include "support/wan/WanLossyCopiar.h"

#include "appserver/Admin.h"
#include "appserver/Database.h"
#include "appserver/ServerConfig.h"
#include "platform/JobJournal.h"
#include "support/wan/WanFileSite.h"
#include "support/wan/WanWindow.h"
#include "transfer/NavegacionFTP.h"
#include "transfer/PropertyControls.h"
#include "transfer/UVaZeduv.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace quenza::test {

namespace {

using namespace std::chrono_literals;

// 64 << 10 is 65,536 bytes; makeTree() varies it by a few bytes from file to file.
constexpr qint64 SmallFileBytes = 64 << 10;
constexpr auto WatchEvery = 2ms;
constexpr int MostWatches = 60'000; // x 2 ms: the watch ends by itself within two minutes
constexpr int MostCopiars = 2;      // the first, and once more as a user clicks again

QByteArray randomBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / qint64(sizeof(quint32)));
    return bytes;
}

// Writes under a temporary name and renames at the end, so `path` appears only with its full
// content. The rename does not replace an existing file, so each path can be written once.
void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path + QStringLiteral(".tmp"));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush())
        throw std::runtime_error("Lossy Copiar: cannot write " + path.toStdString());
    file.close();
    if (!QFile::rename(file.fileName(), path))
        throw std::runtime_error("Lossy Copiar: cannot rename " + path.toStdString());
}

// An unreadable file gives an empty array, which inspectMirror() then counts as a mismatch against
// served content that is not empty.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The served files by remote path.
QMap<QString, QByteArray> makeTree(const QString &root, qint64 cutFileBytes) {
    QMap<QString, QByteArray> files;
    for (int i = 1; i <= 5; ++i) {
        // Numbers are padded to two digits, as in a01.dat. The a files have 65,536 bytes, the m
        // files 65,537 to 65,541 and the s files 65,535 down to 65,526.
        files.insert(QStringLiteral("/NORTE/a%1.dat").arg(i, 2, 10, QLatin1Char('0')), randomBytes(SmallFileBytes));
        files.insert(QStringLiteral("/NORTE/m%1.dat").arg(i, 2, 10, QLatin1Char('0')), randomBytes(SmallFileBytes + i));
    }
    for (int i = 1; i <= 10; ++i)
        files.insert(QStringLiteral("/SUR/s%1.dat").arg(i, 2, 10, QLatin1Char('0')), randomBytes(SmallFileBytes - i));
    files.insert(LossyCopiar::CutFile, randomBytes(cutFileBytes));
    // The keys start with a slash, so joining one to the root gives the local path.
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        writeFile(root + file.key(), file.value());
    return files;
}

// The size of the hidden partial file of `remote` in the mirror, or -1 while there is none.
qint64 partialSize(const QString &mirror, const QString &remote) {
    const QFileInfo target(mirror + remote);
    const QFileInfoList partials =
        QDir(target.path())
            .entryInfoList({QLatin1Char('.') + target.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    // -1 stays below any threshold of zero or more, so the watcher keeps waiting while there is no
    // partial file. For a01.dat the pattern matches names such as .a01.dat.x.
    return partials.isEmpty() ? -1 : partials.constFirst().size();
}

// What the mirror holds against the served files.
void inspectMirror(const QString &mirror, const QMap<QString, QByteArray> &served, LossyCopiarRun &run) {
    // Hidden files must be listed, as the partial files start with a dot and would otherwise go
    // unreported.
    QDirIterator entries(mirror, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    qsizetype identical = 0;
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
            ++identical;
    }
    // A missing file shows up as too few identical ones, and an extra or altered one as a wrong
    // final file. Leftover partial files are reported but do not make the mirror incomplete.
    run.complete = run.wrongFinalFiles.isEmpty() && identical == served.size();
}

// Company 1's transfer settings pointing at the FTP server, and its file-transfer service.
void seedCompany(const WanAppServer &server, const WanFileSite &site, const QString &folder) {
    appserver::Admin::DemoSettings settings;
    settings.folder = folder;
    settings.ftpHost = site.ftp().host;
    settings.ftpPort = 21; // NM_COTRA keeps a 16-bit port: the real one is typed, as the password
    settings.ftpUser = site.ftp().user;
    appserver::Admin admin(appserver::ServerConfig::load(server.configFile()), WanAppServer::Profile);
    admin.setTransferSettings(1, settings);
    // The URL holds the port the service chose at its start, so the site must be up before this
    // row is written.
    server.openDatabase()->run(
        QStringLiteral("INSERT INTO Gn_WEBSE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, TIP_SERV, WES_URLU, WES_SERV, "
                       "WES_PEUR) VALUES ('ADMIN', CURRENT_TIMESTAMP, 'A', 1, 'F', ?, 'SFTPServiceManager', "
                       "'/SFTPServiceManager.svc')"),
        {site.serviceUrl()});
}

} // namespace

// Returns the first entry for that path with at least nine fields, or an empty list when there is
// none.
QStringList journalLine(const LossyCopiarRun &run, const QString &remote) {
    for (const QStringList &fields : run.journal)
        if (fields.size() >= 9 && fields.at(3) == remote)
            return fields;
    return {};
}

// Field 5 holds the byte count. A missing entry or a field that is not a number gives 0, so 0
// alone does not prove that the file was journalled.
qint64 journalBytes(const LossyCopiarRun &run, const QString &remote) {
    return journalLine(run, remote).value(5).toLongLong();
}

LossyCopiar runLossyCopiar(WanNetwork &network, const WanAppServer &server, int workstation, int ftpHost,
                           const LossyCopiarOptions &options) {
    QTemporaryDir tree(QDir::tempPath() + QStringLiteral("/quenza-wan-ftp-XXXXXX"));
    QTemporaryDir office(QDir::tempPath() + QStringLiteral("/quenza-wan-office-XXXXXX"));
    if (!tree.isValid() || !office.isValid())
        throw std::runtime_error("Lossy Copiar: no temporary folder");
    const QMap<QString, QByteArray> served = makeTree(tree.path(), options.cutFileBytes);
    const QString mirror = office.filePath(QStringLiteral("Espejo"));
    for (const char *folder : {"Espejo", "Regional", "EspejoRegional", "Clasificacion"})
        QDir().mkpath(office.filePath(QString::fromLatin1(folder)));
    WanFileSite site(network, ftpHost, workstation, tree.path());
    seedCompany(server, site, office.path());

    const QByteArray idleSetting = qgetenv("QUENZA_SOAP_IDLE_TIMEOUT");
    if (options.idleTimeoutSeconds > 0)
        qputenv("QUENZA_SOAP_IDLE_TIMEOUT", QByteArray::number(options.idleTimeoutSeconds));
    const auto restore = qScopeGuard([&] {
        // A null value means the variable was not set at all, which differs from set but empty, so
        // it is removed rather than set to nothing.
        if (idleSetting.isNull())
            qunsetenv("QUENZA_SOAP_IDLE_TIMEOUT");
        else
            qputenv("QUENZA_SOAP_IDLE_TIMEOUT", idleSetting);
    });

    LossyCopiar outcome;
    outcome.cutFileBytes = options.cutFileBytes;
    // Watches the partial file of CutFile from its own thread; once a third has arrived, cuts the
    // link, and brings the lossy link back when the cut has lasted its time.
    std::atomic<qint64> cutAt = -1;
    std::atomic<bool> stop = false;
    std::thread watcher;
    QString watchError; // read once the watcher is joined
    // Declared after the watcher and the values it uses, so it runs before they are destroyed,
    // also when something below throws; destroying a thread that is still joinable would end the
    // program. A watcher in the middle of a cut first sleeps out options.cut.
    const auto endWatch = qScopeGuard([&] {
        stop = true;
        if (watcher.joinable())
            watcher.join();
        try {
            network.mend(workstation);
        } catch (const std::exception &) {
            // The network goes with its owner anyway.
        }
    });

    // Keeps this thread in the workstation's network for the rest of the function, where the
    // service's loopback address can be reached.
    const InHost inside(network, workstation);
    WanWindow loaded(server.address());
    TFrmVaZeduv &window = loaded.window();
    // The company row says port 21, so the real port has to be typed before Conectar.
    window.EdtPuerto->setText(QString::number(site.ftp().port));
    window.EdtPassword->setText(site.ftp().password);
    window.BtnConectar->click();
    if (!window.Navegacion->ListaDirectoriosFTP().contains(QStringLiteral("/NORTE")))
        throw std::runtime_error("Lossy Copiar: Conectar did not list the FTP root: " +
                                 window.TxtLog->toPlainText().toStdString() + "\n" + site.serviceLog().toStdString());
    window.TxtRutaEspejo->setText(mirror);
    // The loss starts only now, so the connection and the first listing ran without it.
    network.lose(workstation, options.lossPercent);
    watcher = std::thread([&, workstation] {
        try {
            for (int watch = 0; watch < MostWatches && !stop; ++watch) {
                const qint64 size = partialSize(mirror, LossyCopiar::CutFile);
                // With a file of 3,000,000 bytes the cut comes at the first size seen from
                // 1,000,000 up. The file grows between two looks, so the recorded size may lie
                // above the third.
                if (size >= options.cutFileBytes / 3) {
                    network.cut(workstation);
                    cutAt = size;
                    std::this_thread::sleep_for(options.cut);
                    // Restores the link with lose() rather than mend(), so the rest of the
                    // transfer still meets packet loss. The watcher then returns, which limits a
                    // call to one cut.
                    network.lose(workstation, options.lossPercent);
                    return;
                }
                std::this_thread::sleep_for(WatchEvery);
            }
        } catch (const std::exception &error) {
            // An exception leaving the thread's function would end the program, so its text is
            // kept and thrown again after the join.
            watchError = QString::fromLocal8Bit(error.what());
        }
    });

    const JobJournal journal(JobJournal::defaultDirectory());
    for (int click = 0; click < MostCopiars; ++click) {
        // Joining also covers a cut still in progress. If the threshold was never reached, this
        // waits until the watch runs out, about two minutes.
        if (click > 0 && watcher.joinable())
            watcher.join(); // the user clicks again once the link is back
        LossyCopiarRun run;
        const QString memoBefore = window.TxtLog->toPlainText();
        // The journal and the memo may already hold earlier entries, so their lengths are noted
        // before the click and only what follows is credited to this run.
        const qsizetype journalBefore = journal.read(QDate::currentDate()).size();
        QElapsedTimer clock;
        clock.start();
        window.BtnCopiar->click(); // the job runs on this thread until Copiar ends
        run.seconds = double(clock.nsecsElapsed()) / 1e9;
        const QString memo = window.TxtLog->toPlainText();
        // If the memo no longer starts with the earlier text, as after being cleared, the whole
        // memo is taken.
        run.log = (memo.startsWith(memoBefore) ? memo.mid(memoBefore.size()) : memo)
                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        run.journal = journal.read(QDate::currentDate()).mid(journalBefore);
        inspectMirror(mirror, served, run);
        // Copied out first, because `run` is moved into the list on the next line.
        const bool complete = run.complete;
        outcome.runs.append(std::move(run));
        if (complete)
            break;
    }
    if (watcher.joinable())
        watcher.join();
    if (!watchError.isEmpty())
        throw std::runtime_error("Lossy Copiar: the link could not be cut or mended: " + watchError.toStdString());
    // Stays -1 when the watcher never saw a third of the file, so a caller can tell that no cut
    // took place.
    outcome.cutAtByte = cutAt;
    outcome.serviceLog = site.serviceLog();
    return outcome;
}

} // namespace quenza::test
