// Times the file operations of the transfer module against the system tools doing the same work
// on the same trees, in one run, and prints the ratios:
//   classification of an FTP mirror (40 subdirectories) into an empty tree  vs  cp --preserve=mode,timestamps
//   backup of a tree of mixed file sizes                                     vs  cp -a
//   regional move within one file system                                     vs  mv
//   regional copy                                                            vs  cp -r --preserve=mode,timestamps
//   Retornar's delivery into the regional tree                               vs  cp --preserve=mode,timestamps
//   Retornar of a results folder: upload to an FTP server and regional delivery  vs  cp as above, then
//                                                                                    curl uploading the same files
// Each runs twice: through the widget-free operation run as one job, as the window runs it, with
// its figures, digests and journal lines but no window ("operation"), and by clicking its button on the signed-on main
// window, offscreen, with the window's own memo and progress bar ("window"), which is what a person waits for.
//
// In the window Retornar uploads every file of the folder through the window's direct FTP client
// before it delivers them to the regions, so its row times the whole click against cp plus curl,
// with a real FTP server of the test suite on loopback; the regional part of the same click is
// timed from the window's own journal (from the line of the last upload to the line of the last
// regional copy) against cp alone.
//
// The aims printed: an operation row, with its journal and digests, is to stay within 1.1 of its
// baseline for the classification and the backup (the journal must not slow them measurably); a
// window row within 1.5 (classification) or 1.2 (the others) of it.
//
// usage: bench_transfer [--files N] [--file-kb N] [--backup-size BYTES[K|M|G]] [--dir FOLDER]
//                       [--only classification|backup|regional|return]

#include "BenchSupport.h"
#include "SignedOnWindow.h"

#include "platform/Job.h"
#include "platform/JobJournal.h"
#include "platform/LocalTimeZone.h"
#include "platform/Prompts.h"
#include "transfer/Clasificacion.h"
#include "transfer/CopiaBackUp.h"
#include "transfer/CopiaRegional.h"
#include "transfer/OperationSinks.h"
#include "transfer/ClienteFTPDirecto.h"
#include "transfer/ControlesRetorno.h"
#include "transfer/SubidaFTP.h"
#include "platform/ftp/FtpSession.h"
#include "support/ftp/FtpTestServer.h"
#include "transfer/ActividadFTP.h"
#include "transfer/UVaZeduv.h"
#include "transfer/VocabularioDirectorios.h"
#include "transfer/DirectoryList.h"
#include "transfer/PropertyControls.h"

#include <QApplication>
#include <QDate>
#include <QDirIterator>
#include <QCheckBox>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include <unistd.h>

namespace {

using namespace quenza;
using namespace quenza::transfer;

// Answers every question with its escape choice, every box with OK, and shows no window, so the
// operations run without a person; what is timed is their own work.
class SilentPrompts final : public Prompts {
public:
    PromptButton messageBox(const QString &, const QString &, PromptButtons, PromptIcon) override {
        return PromptButton::Ok;
    }
    PromptButton messageDialog(const QString &, DialogType, PromptButtons) override { return PromptButton::Ok; }
    int question(const QString &, const QString &, const QStringList &, int escapeChoice) override {
        return escapeChoice;
    }
    std::optional<QString> browseForFolder(const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogOptions &) override { return std::nullopt; }
    std::optional<QString> openFile(const FileDialogOptions &) override { return std::nullopt; }
};

// A memo that keeps its lines, as the window's does.
class Memo final : public LogSink {
public:
    void clear() override { lines.clear(); }
    void append(const QString &line) override { lines.append(line); }
    QStringList lines;
};

void fail(const QString &what) {
    std::fprintf(stderr, "bench_transfer: %s\n", qPrintable(what));
    std::exit(1);
}

// The journal every job of the run writes to, as the window's do.
JobJournal *journal = nullptr;

// Runs `work` as one job, as the window does (without a window to pump).
void asJob(const char *operation, const std::function<void(JobReport &)> &work) {
    Job job(QString::fromLatin1(operation), journal);
    if (job.run(work) != JobOutcome::Done)
        fail(job.closingLine());
}

void run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError()));
}

void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        fail(QStringLiteral("cannot write ") + path);
}

void removeTree(const QString &path) {
    QDir(path).removeRecursively();
}

// The seconds of the fastest of three runs of each contender, run in turn so that none gains from
// running first; `prepare` (not timed) runs before each run.
struct Contender {
    const char *name;
    std::function<void()> prepare;
    std::function<void()> work;
    double best = 1e300;
};

void race(std::initializer_list<Contender *> contenders, int rounds = 3) {
    for (int round = 0; round < rounds; ++round) {
        for (Contender *contender : contenders) {
            contender->prepare();
            ::sync();
            QElapsedTimer timer;
            timer.start();
            contender->work();
            contender->best = std::min(contender->best, double(timer.nsecsElapsed()) / 1e9);
        }
    }
}

void report(const char *what, const Contender &ours, const Contender &baseline, double aim) {
    const double ratio = ours.best / baseline.best;
    std::printf("%-14s %-9s %8.3f s   %-30s %8.3f s   ratio %5.2f  (aim <= %.2f)%s\n", what, ours.name, ours.best,
                baseline.name, baseline.best, ratio, aim, ratio <= aim ? "" : "  ABOVE AIM");
    std::fflush(stdout);
}

// Clicks `button` on the window and fails the run when the window reported an error, with what
// `context` tells about it (a server's log).
void click(quenza::bench::SignedOnWindow &window, QAbstractButton *button,
           const std::function<QString()> &context = {}) {
    button->click();
    if (const QString errors = window.errors(); !errors.isEmpty())
        fail(QStringLiteral("the window reported: ") + errors + (context ? QLatin1Char('\n') + context() : QString()));
}

QString lastLines(const QString &text, qsizetype count) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join(QLatin1Char('\n'));
}

void benchClassification(const QString &work, int files, int fileKb, quenza::bench::SignedOnWindow &window) {
    const QString mirror = work + QStringLiteral("/ftp");
    const QStringList letters{QStringLiteral("A"), QStringLiteral("J"), QStringLiteral("T")};
    const QStringList codes{QStringLiteral("PED"), QStringLiteral("MEDIC"), QStringLiteral("PIG"),
                            QStringLiteral("DED")};
    constexpr int subdirectories = 40;
    // Per source subdirectory, the files that go to each target folder, for the cp baseline.
    QMap<QString, QStringList> groups;
    const QByteArray content(fileKb * 1024, 'n');
    for (int i = 0; i < files; ++i) {
        const QString subdirectory = mirror + QStringLiteral("/SUB%1").arg(i % subdirectories, 2, 10, QLatin1Char('0'));
        QDir().mkpath(subdirectory);
        const QString letter = letters.at(i % letters.size());
        const QString code = codes.at((i / letters.size()) % codes.size());
        const QString name =
            letter + QStringLiteral("020124") + code + QStringLiteral("_%1.txt").arg(i, 6, 10, QLatin1Char('0'));
        writeFile(subdirectory + QLatin1Char('/') + name, content);
        const QString target =
            vocabulario::carpetaTipo(code) + QLatin1Char('/') + *vocabulario::carpetaCategoria(letter.at(0));
        groups[subdirectory + QLatin1Char('\n') + target].append(subdirectory + QLatin1Char('/') + name);
    }
    const QString oursRoot = work + QStringLiteral("/clasificacion-ours");
    const QString windowRoot = work + QStringLiteral("/clasificacion-window");
    const QString cpRoot = work + QStringLiteral("/clasificacion-cp");

    Contender ours{"operation",
                   [&] {
                       removeTree(oursRoot);
                       QDir().mkpath(oursRoot);
                   },
                   [&] {
                       ControlesClasificacion controles;
                       controles.fecha1 = QStringLiteral("01/02/2024");
                       controles.fecha2 = QStringLiteral("01/02/2024");
                       controles.clasificarFtp = true;
                       controles.espejoFtp = mirror;
                       controles.raiz = oursRoot;
                       Memo memo;
                       asJob("Clasificar",
                             [&](JobReport &trabajo) { Clasificacion(controles, memo, trabajo).clasificar(); });
                   }};
    TFrmVaZeduv &ventana = window.ventana();
    Contender throughWindow{"window",
                            [&] {
                                removeTree(windowRoot);
                                QDir().mkpath(windowRoot);
                                ventana.LstDirFTPE->setDirectory(mirror);
                                ventana.LstDirCla->setDirectory(windowRoot);
                                ventana.TxtFecha1->setText(QStringLiteral("01/02/2024"));
                                ventana.TxtFecha2->setText(QStringLiteral("01/02/2024"));
                                ventana.ChkCFTP->setChecked(true);
                                ventana.ChkCR->setChecked(false);
                            },
                            [&] { click(window, ventana.BtnClasificar); }};
    Contender cp{"cp --preserve=mode,timestamps", [&] { removeTree(cpRoot); },
                 [&] {
                     for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
                         const QString target = cpRoot + QLatin1Char('/') + group.key().section(QLatin1Char('\n'), 1);
                         QDir().mkpath(target);
                         run(QStringLiteral("cp"),
                             QStringList{QStringLiteral("--preserve=mode,timestamps"), QStringLiteral("-t"), target} +
                                 group.value());
                     }
                 }};
    race({&ours, &throughWindow, &cp});
    for (const QString &root : {oursRoot, windowRoot}) {
        if (QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() != 4)
            fail(QStringLiteral("classification did not file into the four type folders in ") + root);
    }
    report("classification", ours, cp, 1.1);
    report("classification", throughWindow, cp, 1.5);
    removeTree(mirror);
    removeTree(oursRoot);
    removeTree(windowRoot);
    removeTree(cpRoot);
}

// A tree of about `bytes` bytes: half in 64 MiB files, a quarter in 1 MiB files, a quarter in 16 KiB files.
void makeMixedTree(const QString &root, qint64 bytes) {
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator random(42);
    random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    struct Share {
        qint64 fileSize;
        qint64 total;
    };
    const Share shares[] = {{64 << 20, bytes / 2}, {1 << 20, bytes / 4}, {16 << 10, bytes / 4}};
    int index = 0;
    for (const Share &share : shares) {
        for (qint64 written = 0; written < share.total; written += share.fileSize, ++index) {
            const QString folder = root + QStringLiteral("/d%1/e%2").arg(index % 8).arg(index % 29);
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/f%1.bin").arg(index));
            if (!file.open(QIODevice::WriteOnly))
                fail(QStringLiteral("cannot write the backup tree"));
            for (qint64 left = share.fileSize; left > 0; left -= block.size())
                file.write(block.constData(), std::min<qint64>(left, block.size()));
        }
    }
}

void benchBackup(const QString &work, qint64 bytes, quenza::bench::SignedOnWindow &window) {
    const QString source = work + QStringLiteral("/NOMINA");
    makeMixedTree(source, bytes);
    const QString oursRoot = work + QStringLiteral("/backup-ours");
    const QString windowRoot = work + QStringLiteral("/backup-window");
    const QString cpRoot = work + QStringLiteral("/backup-cp");
    Contender ours{"operation", [&] { removeTree(oursRoot); },
                   [&] {
                       asJob("Copiar BackUp", [&](JobReport &trabajo) {
                           CopiaBackUp(source, oursRoot).copiar(trabajo, QDateTime(QDate(2024, 12, 5), QTime(9, 7, 3)));
                       });
                   }};
    TFrmVaZeduv &ventana = window.ventana();
    Contender throughWindow{"window",
                            [&] {
                                removeTree(windowRoot);
                                QDir().mkpath(windowRoot);
                                ventana.LstDirBU1->setDirectory(source);
                                ventana.LstDirBU2->setDirectory(windowRoot);
                            },
                            [&] { click(window, ventana.BtnBackUp); }};
    Contender cp{"cp -a",
                 [&] {
                     removeTree(cpRoot);
                     QDir().mkpath(cpRoot);
                 },
                 [&] {
                     run(QStringLiteral("cp"), {QStringLiteral("-a"), source, cpRoot});
                 }};
    race({&ours, &throughWindow, &cp});
    report("backup", ours, cp, 1.1);
    report("backup", throughWindow, cp, 1.2);
    removeTree(source);
    removeTree(oursRoot);
    removeTree(windowRoot);
    removeTree(cpRoot);
}

void benchRegional(const QString &work, int files, quenza::bench::SignedOnWindow &window) {
    const QString regional = work + QStringLiteral("/regional");
    const QString mirror = work + QStringLiteral("/espejo");
    const auto fill = [&] {
        removeTree(regional);
        removeTree(mirror);
        QDir().mkpath(mirror);
        const QStringList folders = vocabulario::carpetasRegionales();
        for (int i = 0; i < files; ++i) {
            const QString folder =
                regional + QLatin1Char('/') + folders.at(i % folders.size()) + QStringLiteral("/SUB%1").arg(i % 7);
            QDir().mkpath(folder);
            writeFile(folder + QStringLiteral("/A020124PED_%1.txt").arg(i), QByteArray(512, 'r'));
        }
    };
    QStringList sources;
    for (const QString &folder : vocabulario::carpetasRegionales())
        sources.append(regional + QLatin1Char('/') + folder);
    TFrmVaZeduv &ventana = window.ventana();
    Contender ours{"operation", fill, [&] {
                       asJob("Copia Regional",
                             [&](JobReport &trabajo) { CopiaRegional(regional, mirror, true).copiar(trabajo); });
                   }};
    Contender throughWindow{"window",
                            [&] {
                                fill();
                                ventana.LstDirReg->setDirectory(regional);
                                ventana.LstDirRegE->setDirectory(mirror);
                                ventana.ChkEliFilE->setChecked(true);
                            },
                            [&] { click(window, ventana.BtnCopiarRegional); }};
    Contender mv{"mv", fill, [&] { run(QStringLiteral("mv"), sources + QStringList{mirror}); }};
    race({&ours, &throughWindow, &mv});
    report("regional move", ours, mv, 1.2);
    report("regional move", throughWindow, mv, 1.2);

    // Copying leaves the regional tree in place: it is filled once, the mirror emptied each run.
    fill();
    const auto emptyMirror = [&] {
        removeTree(mirror);
        QDir().mkpath(mirror);
    };
    Contender copyOurs{"operation", emptyMirror, [&] {
                           asJob("Copia Regional",
                                 [&](JobReport &trabajo) { CopiaRegional(regional, mirror, false).copiar(trabajo); });
                       }};
    Contender copyWindow{"window",
                         [&] {
                             emptyMirror();
                             ventana.LstDirReg->setDirectory(regional);
                             ventana.LstDirRegE->setDirectory(mirror);
                             ventana.ChkEliFilE->setChecked(false);
                         },
                         [&] { click(window, ventana.BtnCopiarRegional); }};
    Contender cp{"cp -r --preserve=mode,timestamps", emptyMirror, [&] {
                     run(QStringLiteral("cp"),
                         QStringList{QStringLiteral("-r"), QStringLiteral("--preserve=mode,timestamps")} + sources +
                             QStringList{mirror});
                 }};
    race({&copyOurs, &copyWindow, &cp});
    report("regional copy", copyOurs, cp, 1.2);
    report("regional copy", copyWindow, cp, 1.2);
    removeTree(regional);
    removeTree(mirror);
}

// Retornar's local part: the result files copied into the regional tree, each into the code folder
// of the four regions. Its upload to the server is interleaved with it in the window, so the window
// cannot time this part alone; this runs the same delivery as one job, as the window's click does,
// with its log, figures and journal, and no server (the regional delivery never touches it).
void benchReturn(const QString &work, int files, int fileKb) {
    const QString results = work + QStringLiteral("/retorno/DEDUCCIONES/ACTIVOS");
    const QString regional = work + QStringLiteral("/retorno-regional");
    const QString cpRegional = work + QStringLiteral("/retorno-cp");
    QDir().mkpath(results);
    const QByteArray content(fileKb * 1024, 'r');
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString path = results + QStringLiteral("/J120524XXSURGIR%1.nap").arg(i, 5, 10, QLatin1Char('0'));
        writeFile(path, content);
        paths.append(path);
    }
    const QStringList regions{QStringLiteral("REGIONAL CENTRO"), QStringLiteral("REGIONAL MAGDALENA MEDIO"),
                              QStringLiteral("REGIONAL NORTE"), QStringLiteral("REGIONAL ORIENTE")};
    ftp::FtpSession noServer;
    ClienteFTPDirecto client(noServer);
    Contender ours{"operation",
                   [&] {
                       removeTree(regional);
                       QDir().mkpath(regional);
                   },
                   [&] {
                       ControlesRetorno controles;
                       controles.directorioResultados = results;
                       controles.directorioRegional = regional;
                       controles.mascara = QStringLiteral("*.nap;*.err;*.log");
                       Memo log;
                       asJob("Retornar", [&](JobReport &trabajo) {
                           SubidaResultados(controles, trabajo.buffered(log), trabajo, client)
                               .subirRegional(QStringLiteral("DEDUCCIONES/ACTIVOS"));
                       });
                   }};
    Contender cp{"cp --preserve=mode,timestamps",
                 [&] {
                     removeTree(cpRegional);
                     for (const QString &region : regions)
                         QDir().mkpath(cpRegional + QLatin1Char('/') + region + QStringLiteral("/XXSUR"));
                 },
                 [&] {
                     for (const QString &region : regions)
                         run(QStringLiteral("cp"),
                             QStringList{QStringLiteral("--preserve=mode,timestamps"), QStringLiteral("-t"),
                                         cpRegional + QLatin1Char('/') + region + QStringLiteral("/XXSUR")} +
                                 paths);
                 }};
    race({&ours, &cp});
    if (QDir(regional + QStringLiteral("/REGIONAL NORTE/XXSUR")).entryList(QDir::Files).size() != files)
        fail(QStringLiteral("the return did not deliver every file into ") + regional);
    report("return local", ours, cp, 1.2);
    removeTree(work + QStringLiteral("/retorno"));
    removeTree(regional);
    removeTree(cpRegional);
}

// The journal lines the window wrote for this run: those after the first `skip` of today's.
QList<QStringList> journalLinesAfter(qsizetype skip) {
    QList<QStringList> lines = JobJournal(JobJournal::defaultDirectory()).read(QDate::currentDate());
    return lines.mid(std::min(skip, lines.size()));
}

qsizetype journalLineCount() {
    return JobJournal(JobJournal::defaultDirectory()).read(QDate::currentDate()).size();
}

// The whole Retornar of a folder of result files through the window, with a real FTP server.
void benchReturnWindow(const QString &work, int files, int fileKb, quenza::bench::SignedOnWindow &window) {
    using quenza::test::FtpServerEndpoint;
    using quenza::test::FtpServerMode;
    using quenza::test::FtpTestServer;
    const auto kind = FtpTestServer::preferredKind(FtpServerMode::Plain);
    if (const QString unavailable = FtpTestServer::unavailableReason(FtpServerMode::Plain, kind);
        !unavailable.isEmpty()) {
        std::printf("return window: no FTP server here (%s); not timed\n", qPrintable(unavailable));
        return;
    }
    const QString results = work + QStringLiteral("/retorno-ventana/DEDUCCIONES/ACTIVOS");
    const QString regional = work + QStringLiteral("/retorno-ventana-regional");
    const QString cpRegional = work + QStringLiteral("/retorno-ventana-cp");
    const QString ftpRoot = work + QStringLiteral("/retorno-ftp");
    const QString remote = ftpRoot + QStringLiteral("/XXSUR/Resultados");
    QDir().mkpath(results);
    QDir().mkpath(remote);
    const QByteArray content(fileKb * 1024, 'w');
    QStringList names;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("J120524XXSURGIR%1.nap").arg(i, 5, 10, QLatin1Char('0'));
        writeFile(results + QLatin1Char('/') + name, content);
        names.append(name);
    }
    FtpTestServer server;
    const FtpServerEndpoint ftp = server.start(ftpRoot, FtpServerMode::Plain, kind);
    const auto emptyRemote = [&] {
        QDirIterator entries(remote, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        while (entries.hasNext())
            QFile::remove(entries.next());
    };

    TFrmVaZeduv &ventana = window.ventana();
    ControlesSesionFTP sesion;
    sesion.servidor = ftp.host;
    sesion.puerto = QString::number(ftp.port);
    sesion.usuario = ftp.user;
    sesion.contrasena = ftp.password;
    sesion.pasivo = true;
    ventana.FTP->connectToServer(ajustesSesionFTP(sesion));
    qsizetype journalBefore = 0;
    double regionalBest = 1e300;
    Contender throughWindow{"window",
                            [&] {
                                emptyRemote();
                                removeTree(regional);
                                QDir().mkpath(regional);
                                ventana.PgcOpciones->setCurrentWidget(ventana.TbsRetorno);
                                ventana.LstDirRC->setDirectory(results);
                                ventana.LstDirReg->setDirectory(regional);
                                ventana.LstDirR2->setDirectory(regional);
                                ventana.ChkRetoRewr->setChecked(true);
                                journalBefore = journalLineCount();
                            },
                            [&] {
                                click(window, ventana.BtnRetorna, [&] {
                                    return QStringLiteral("the FTP server's log ends with:\n") +
                                           lastLines(server.log(), 60);
                                });
                            }};

    // cp into the four regions, then curl uploading the same files over one connection.
    const QStringList regions{QStringLiteral("REGIONAL CENTRO"), QStringLiteral("REGIONAL MAGDALENA MEDIO"),
                              QStringLiteral("REGIONAL NORTE"), QStringLiteral("REGIONAL ORIENTE")};
    QStringList paths;
    for (const QString &name : std::as_const(names))
        paths.append(results + QLatin1Char('/') + name);
    const QString curlConfig = work + QStringLiteral("/retorno-curl.conf");
    {
        QByteArray config =
            "silent\nshow-error\nfail\nuser = \"" + ftp.user.toUtf8() + ':' + ftp.password.toUtf8() + "\"\n";
        const QByteArray base =
            "ftp://" + ftp.host.toUtf8() + ':' + QByteArray::number(ftp.port) + "/XXSUR/Resultados/";
        for (const QString &name : std::as_const(names))
            config += "upload-file = \"" + QFile::encodeName(results + QLatin1Char('/') + name) + "\"\nurl = \"" +
                      base + name.toUtf8() + "\"\n";
        writeFile(curlConfig, config);
    }
    double cpBest = 1e300;
    double curlBest = 1e300;
    Contender baseline{"cp + curl -T (one connection)",
                       [&] {
                           emptyRemote();
                           removeTree(cpRegional);
                           for (const QString &region : regions)
                               QDir().mkpath(cpRegional + QLatin1Char('/') + region + QStringLiteral("/XXSUR"));
                       },
                       [&] {
                           QElapsedTimer timer;
                           timer.start();
                           for (const QString &region : regions)
                               run(QStringLiteral("cp"),
                                   QStringList{QStringLiteral("--preserve=mode,timestamps"), QStringLiteral("-t"),
                                               cpRegional + QLatin1Char('/') + region + QStringLiteral("/XXSUR")} +
                                       paths);
                           cpBest = std::min(cpBest, double(timer.nsecsElapsed()) / 1e9);
                           timer.restart();
                           run(QStringLiteral("curl"), {QStringLiteral("-K"), curlConfig});
                           curlBest = std::min(curlBest, double(timer.nsecsElapsed()) / 1e9);
                       }};
    for (int round = 0; round < 3; ++round) {
        race({&throughWindow, &baseline}, 1);
        // The regional part of this click, by the window's own journal: from the last upload's line
        // to the last regional copy's.
        QDateTime lastUpload;
        QDateTime lastCopy;
        for (const QStringList &line : journalLinesAfter(journalBefore)) {
            const QDateTime time = QDateTime::fromString(line.value(0), Qt::ISODateWithMs);
            if (line.value(4).startsWith(QStringLiteral("/XXSUR/")))
                lastUpload = time;
            else if (line.value(4).startsWith(regional + QLatin1Char('/')))
                lastCopy = time;
        }
        if (!lastUpload.isValid() || !lastCopy.isValid())
            fail(QStringLiteral("the window's journal holds no upload or no regional copy of the return"));
        regionalBest = std::min(regionalBest, double(lastUpload.msecsTo(lastCopy)) / 1e3);
    }
    if (QDir(remote).entryList(QDir::Files).size() != files ||
        QDir(regional + QStringLiteral("/REGIONAL NORTE/XXSUR")).entryList(QDir::Files).size() != files)
        fail(QStringLiteral("the window's return did not upload and deliver every file"));
    ventana.FTP->disconnectFromServer();
    std::printf("return         %-9s %8.3f s   (cp %.3f s + curl %.3f s) %8.3f s   ratio %5.2f  (FTP server: %s)\n",
                throughWindow.name, throughWindow.best, cpBest, curlBest, baseline.best,
                throughWindow.best / baseline.best,
                kind == quenza::test::FtpServerKind::Vsftpd ? "vsftpd" : "pyftpdlib");
    Contender regionalPart{"window", {}, {}, regionalBest};
    Contender cpPart{"cp --preserve=mode,timestamps", {}, {}, cpBest};
    report("return regional", regionalPart, cpPart, 1.2);
    removeTree(work + QStringLiteral("/retorno-ventana"));
    removeTree(regional);
    removeTree(cpRegional);
    removeTree(ftpRoot);
}

qint64 parseSize(QString text) {
    qint64 unit = 1;
    const QChar last = text.isEmpty() ? QChar() : text.back().toUpper();
    if (last == u'K' || last == u'M' || last == u'G') {
        unit = last == u'K' ? 1 << 10 : last == u'M' ? 1 << 20 : qint64(1) << 30;
        text.chop(1);
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value <= 0)
        fail(QStringLiteral("not a size: ") + text);
    return value * unit;
}

// The window's settings, registry and databases go to a private folder of this run, as the test
// suite's do; errors it would show in a dialog go to a log the run reads.
void isolate(const QString &root) {
    for (const char *folder : {"home", "home/Quenza", "config", "data", "runtime"})
        QDir().mkpath(root + QLatin1Char('/') + QString::fromLatin1(folder));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray base = root.toLocal8Bit();
    qputenv("HOME", base + "/home");
    qputenv("QUENZA_HOME", base + "/home/Quenza");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_RUNTIME_DIR", base + "/runtime");
    qputenv("QUENZA_UNATTENDED", "1");
    qputenv("QUENZA_ERROR_LOG", base + "/errors.log");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

int main(int argc, char **argv) {
    int files = 20000;
    int fileKb = 4;
    qint64 backupBytes = qint64(2) << 30;
    QString base = QDir::tempPath();
    QString only;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        const QString value = hasValue ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (argument == QLatin1String("--files") && hasValue)
            files = value.toInt();
        else if (argument == QLatin1String("--file-kb") && hasValue)
            fileKb = value.toInt();
        else if (argument == QLatin1String("--backup-size") && hasValue)
            backupBytes = parseSize(value);
        else if (argument == QLatin1String("--dir") && hasValue)
            base = value;
        else if (argument == QLatin1String("--only") && hasValue)
            only = value;
        else
            fail(QStringLiteral(
                "usage: bench_transfer [--files N] [--file-kb N] [--backup-size BYTES[K|M|G]] [--dir FOLDER] "
                "[--only classification|backup|regional|return]"));
        ++i;
    }
    if (files <= 0 || fileKb <= 0)
        fail(QStringLiteral("--files and --file-kb want positive counts"));

    QTemporaryDir work(base + QStringLiteral("/bench-transfer-XXXXXX"));
    if (!work.isValid())
        fail(QStringLiteral("cannot make a working folder in ") + base);
    isolate(work.filePath(QStringLiteral("private")));
    // As the host does: local times are built for every journal line.
    quenza::pinLocalTimeZone();
    QApplication application(argc, argv);
    JobJournal runJournal(work.path() + QStringLiteral("/diario"));
    journal = &runJournal;
    SilentPrompts silent;
    ScopedPrompts installed(silent);
    quenza::bench::SignedOnWindow window(work.filePath(QStringLiteral("company")));
    if (const QString errors = window.errors(); !errors.isEmpty())
        fail(QStringLiteral("the window reported as it opened: ") + errors);
    std::printf("bench_transfer: %d files of %d KB to classify, %lld MiB to back up, in %s\n", files, fileKb,
                static_cast<long long>(backupBytes >> 20), qPrintable(work.path()));
    const auto wanted = [&](const char *row) { return only.isEmpty() || only == QLatin1String(row); };
    if (wanted("classification"))
        benchClassification(work.path(), files, fileKb, window);
    if (wanted("backup"))
        benchBackup(work.path(), backupBytes, window);
    if (wanted("regional"))
        benchRegional(work.path(), files, window);
    if (wanted("return")) {
        benchReturn(work.path(), std::max(files / 4, 1), fileKb);
        benchReturnWindow(work.path(), std::max(files / 4, 1), fileKb, window);
    }
    std::printf("bench_transfer: peak resident memory %ld kB (operation and window runs together)\n",
                quenza::bench::peakResidentKb(QCoreApplication::applicationPid()));
    return 0;
}
