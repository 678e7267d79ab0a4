// Times the file operations of the transfer module, each run as the window runs it (one job with
// its figures, digests and journal lines), against the system tools doing the same work on the
// same trees, in one run, and prints the ratios:
//   classification of an FTP mirror (40 subdirectories) into an empty tree  vs  cp --preserve=mode,timestamps
//   backup of a tree of mixed file sizes                                     vs  cp -a
//   regional move within one file system                                     vs  mv
//
// usage: bench_transfer [--files N] [--backup-size BYTES[K|M|G]] [--dir FOLDER]

#include "platform/Job.h"
#include "platform/JobJournal.h"
#include "platform/LocalTimeZone.h"
#include "platform/Prompts.h"
#include "transfer/Clasificacion.h"
#include "transfer/CopiaBackUp.h"
#include "transfer/CopiaRegional.h"
#include "transfer/OperationSinks.h"
#include "transfer/VocabularioDirectorios.h"

#include <QCoreApplication>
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
    std::unique_ptr<ProgressPrompt> showProgress(const QString &, const QString &, qint64) override {
        return std::make_unique<Progress>();
    }

private:
    class Progress final : public ProgressPrompt {
    public:
        void setText(const QString &) override {}
        void setValue(qint64) override {}
        bool cancelled() const override { return false; }
    };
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

// The seconds of the fastest of three runs of each of two contenders, run in turn so that neither
// gains from running first; `prepare` (not timed) runs before each run.
struct Contender {
    std::function<void()> prepare;
    std::function<void()> work;
    double best = 1e300;
};

void race(Contender &ours, Contender &theirs) {
    for (int round = 0; round < 3; ++round) {
        for (Contender *contender : {&ours, &theirs}) {
            contender->prepare();
            ::sync();
            QElapsedTimer timer;
            timer.start();
            contender->work();
            contender->best = std::min(contender->best, double(timer.nsecsElapsed()) / 1e9);
        }
    }
}

void report(const char *what, double ours, const char *baseline, double theirs, double aim) {
    const double ratio = ours / theirs;
    std::printf("%-16s ours %8.3f s   %-34s %8.3f s   ratio %5.2f  (aim <= %.1f)%s\n", what, ours, baseline, theirs,
                ratio, aim, ratio <= aim ? "" : "  ABOVE AIM");
    std::fflush(stdout);
}

void benchClassification(const QString &work, int files) {
    const QString mirror = work + QStringLiteral("/ftp");
    const QStringList letters{QStringLiteral("A"), QStringLiteral("J"), QStringLiteral("T")};
    const QStringList codes{QStringLiteral("PED"), QStringLiteral("MEDIC"), QStringLiteral("PIG"),
                            QStringLiteral("DED")};
    constexpr int subdirectories = 40;
    // Per source subdirectory, the files that go to each target folder, for the cp baseline.
    QMap<QString, QStringList> groups;
    const QByteArray content(1024, 'n');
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
    const QString cpRoot = work + QStringLiteral("/clasificacion-cp");

    Contender ours{[&] {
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
    Contender cp{[&] { removeTree(cpRoot); },
                 [&] {
                     for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
                         const QString target = cpRoot + QLatin1Char('/') + group.key().section(QLatin1Char('\n'), 1);
                         QDir().mkpath(target);
                         run(QStringLiteral("cp"),
                             QStringList{QStringLiteral("--preserve=mode,timestamps"), QStringLiteral("-t"), target} +
                                 group.value());
                     }
                 }};
    race(ours, cp);
    if (QDir(oursRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() != 4)
        fail(QStringLiteral("classification did not file into the four type folders"));
    report("classification", ours.best, "cp --preserve=mode,timestamps", cp.best, 1.1);
    removeTree(mirror);
    removeTree(oursRoot);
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

void benchBackup(const QString &work, qint64 bytes) {
    const QString source = work + QStringLiteral("/NOMINA");
    makeMixedTree(source, bytes);
    const QString oursRoot = work + QStringLiteral("/backup-ours");
    const QString cpRoot = work + QStringLiteral("/backup-cp");
    Contender ours{[&] { removeTree(oursRoot); },
                   [&] {
                       asJob("Copiar BackUp", [&](JobReport &trabajo) {
                           CopiaBackUp(source, oursRoot).copiar(trabajo, QDateTime(QDate(2024, 12, 5), QTime(9, 7, 3)));
                       });
                   }};
    Contender cp{[&] {
                     removeTree(cpRoot);
                     QDir().mkpath(cpRoot);
                 },
                 [&] {
                     run(QStringLiteral("cp"), {QStringLiteral("-a"), source, cpRoot});
                 }};
    race(ours, cp);
    report("backup", ours.best, "cp -a", cp.best, 1.1);
    removeTree(source);
    removeTree(oursRoot);
    removeTree(cpRoot);
}

void benchRegionalMove(const QString &work, int files) {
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
    Contender ours{fill, [&] {
                       asJob("Copia Regional",
                             [&](JobReport &trabajo) { CopiaRegional(regional, mirror, true).copiar(trabajo); });
                   }};
    Contender mv{fill, [&] { run(QStringLiteral("mv"), sources + QStringList{mirror}); }};
    race(ours, mv);
    report("regional move", ours.best, "mv", mv.best, 1.2);
    removeTree(regional);
    removeTree(mirror);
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

} // namespace

int main(int argc, char **argv) {
    // As the host does: local times are built for every journal line.
    quenza::pinLocalTimeZone();
    QCoreApplication application(argc, argv);
    int files = 20000;
    qint64 backupBytes = qint64(2) << 30;
    QString base = QDir::tempPath();
    const QStringList arguments = application.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--files") && hasValue)
            files = arguments.at(++i).toInt();
        else if (argument == QLatin1String("--backup-size") && hasValue)
            backupBytes = parseSize(arguments.at(++i));
        else if (argument == QLatin1String("--dir") && hasValue)
            base = arguments.at(++i);
        else
            fail(QStringLiteral("usage: bench_transfer [--files N] [--backup-size BYTES[K|M|G]] [--dir FOLDER]"));
    }
    if (files <= 0)
        fail(QStringLiteral("--files wants a positive count"));

    QTemporaryDir work(base + QStringLiteral("/bench-transfer-XXXXXX"));
    if (!work.isValid())
        fail(QStringLiteral("cannot make a working folder in ") + base);
    SilentPrompts silent;
    ScopedPrompts installed(silent);
    JobJournal runJournal(work.path() + QStringLiteral("/diario"));
    journal = &runJournal;
    std::printf("bench_transfer: %d files to classify, %lld MiB to back up, in %s\n", files,
                static_cast<long long>(backupBytes >> 20), qPrintable(work.path()));
    benchClassification(work.path(), files);
    benchBackup(work.path(), backupBytes);
    benchRegionalMove(work.path(), files);
    return 0;
}
