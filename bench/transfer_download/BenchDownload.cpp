// Measures "Copiar" of the transfer tab (the download of the listed FTP directories into the local
// mirror through the file-transfer service) against the same files fetched from the same FTP
// server into other folders in the same run: many small files (against `lftp -e mirror` of the
// directories, and curl with one command per directory, all its files over one connection) and
// one large file (against curl to disk); then a Copiar that resumes a download cut off after half.
// Prints the times (each side of the small and the large case runs --repeats times, the sides in
// turns, and the medians are compared), the time ratios and the peak resident memory of the copy,
// of the service and of the baseline.
//
//   bench_download [--dirs N] [--files-per-dir N] [--small-kb N] [--large-files N] [--large-mb N]
//                  [--resume-mb N] [--repeats N] [--only small|large|resume]
//
// The copy runs in a child process (this program with --copy), so that its peak memory is its own.
// To profile one side, QUENZA_BENCH_WRAP_COPY or QUENZA_BENCH_WRAP_SERVICE name a command line put
// before the copy or the service (e.g. "perf record -g -o copy.data"); peak memory then is the
// wrapper's. QUENZA_BENCH_SERVICE_LOG names a file for the service's request log (each request
// with its duration) in the small and large cases.
#include "data/FTPClientLibrary.h"
#include "transfer/DescargaEspejo.h"
#include "platform/Job.h"
#include "transfer/DescargaParcial.h"
#include "transfer/ListadoServicio.h"
#include "transfer/OperationSinks.h"

#include "support/ftp/FtpTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include "BenchSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

using quenza::bench::ChildRun;
using quenza::bench::peakResidentKb;
using quenza::bench::runChild;
using quenza::bench::writePatternFile;

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    int dirs = 20;
    int filesPerDir = 100;
    int smallKb = 4;
    int largeFiles = 1;
    int largeMb = 512;
    int resumeMb = 512;
    int repeats = 3; // of each side of the small and large cases, in turns
    QString only;    // one case alone: "small", "large" or "resume"; empty runs all

    bool runs(const QString &name) const { return only.isEmpty() || only == name; }
};

// The command line of QUENZA_BENCH_WRAP_COPY or QUENZA_BENCH_WRAP_SERVICE, put before `command`.
QStringList wrapped(const char *variable, QStringList command) {
    const QString wrapper = qEnvironmentVariable(variable).trimmed();
    if (!wrapper.isEmpty())
        command = wrapper.split(u' ', Qt::SkipEmptyParts) + command;
    return command;
}

QString directoryName(int index) {
    return u"D%1"_s.arg(index, 2, 10, QChar(u'0'));
}
QString fileName(int index) {
    return u"f%1.bin"_s.arg(index, 3, 10, QChar(u'0'));
}
const QString largeDirectory = u"GRANDES"_s;
const QString resumeDirectory = u"REANUDAR"_s;

// The service daemon on a port of its own, for one measurement.
class Daemon {
public:
    explicit Daemon(const QString &logFile = {}) {
        QStringList command{QCoreApplication::applicationDirPath() + u"/quenza-ftpservice"_s, u"--port"_s, u"0"_s};
        if (!logFile.isEmpty())
            command << u"--log-file"_s << logFile;
        command = wrapped("QUENZA_BENCH_WRAP_SERVICE", command);
        m_process.setProgram(command.takeFirst());
        m_process.setArguments(command);
        // The service logs every request; an undrained pipe would stall it.
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (!line.startsWith(u"listening on "_s))
            throw std::runtime_error("the service did not start: " + line.toStdString());
        m_url = u"http://"_s + line.mid(13);
    }
    ~Daemon() {
        m_process.terminate();
        m_process.waitForFinished(30000);
    }
    const QString &url() const { return m_url; }
    long peakKb() const { return peakResidentKb(m_process.processId()); }

private:
    QProcess m_process;
    QString m_url;
};

// The copy's report: failures are counted, the rest is dropped.
class CountingLog final : public quenza::transfer::LogSink {
public:
    void clear() override {}
    void append(const QString &line) override {
        if (line.contains(u"No se pudo"_s) || line.contains(u"No se puede"_s) || line.contains(u"Problemas"_s))
            std::fprintf(stderr, "%s\n", qPrintable(line));
    }
};

// --copy URL HOST PORT USER PASSWORD MIRROR PATH...: "Copiar" of the remote directories into MIRROR.
int runCopy(const QStringList &arguments) {
    quenza::transfer::DatosServicioFTP datos;
    datos.urlServicio = arguments.value(0);
    datos.servidor = arguments.value(1);
    datos.puerto = arguments.value(2);
    datos.usuario = arguments.value(3);
    datos.contrasena = arguments.value(4);
    CountingLog log;
    quenza::transfer::DescargaEspejo(datos, log, quenza::noJobReport()).copiar(arguments.mid(6), arguments.value(5));
    return 0;
}

// Every file below `root` with its size, to check that both sides fetched the same.
QStringList contents(const QString &root) {
    QStringList files;
    QDirIterator entries(root, QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        files.append(QDir(root).relativeFilePath(path) + u' ' + QString::number(QFileInfo(path).size()));
    }
    files.sort();
    return files;
}

// The times of one side of a case over its repetitions.
struct Timings {
    std::vector<double> seconds;
    long peakKb = 0;

    void add(const ChildRun &run) {
        seconds.push_back(run.seconds);
        peakKb = std::max(peakKb, run.peakKb);
    }
    double median() const {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    QString all() const {
        QStringList texts;
        for (const double time : seconds)
            texts.append(QString::number(time, 'f', 3));
        return texts.join(u' ');
    }
};

void report(const char *label, double bytes, const char *baselineName, const Timings &baseline, const Timings &copy,
            long servicePeakKb, double aim) {
    const double mb = bytes / (1024.0 * 1024.0);
    std::printf("%s (%.1f MB) against %s, median of %zu runs each\n", label, mb, baselineName, copy.seconds.size());
    std::printf("  %-8s %8.3f s  %8.1f MB/s  peak %7ld kB  (%s)\n", baselineName, baseline.median(),
                mb / baseline.median(), baseline.peakKb, qPrintable(baseline.all()));
    std::printf("  Copiar   %8.3f s  %8.1f MB/s  peak %7ld kB  service peak %7ld kB  (%s)\n", copy.median(),
                mb / copy.median(), copy.peakKb, servicePeakKb, qPrintable(copy.all()));
    const double ratio = copy.median() / baseline.median();
    std::printf("  time ratio Copiar/%s %.2f (aim at most %.1f)%s\n", baselineName, ratio, aim,
                ratio <= aim ? "" : "  ABOVE AIM");
    std::fflush(stdout);
}

struct Case {
    const char *label;
    QStringList directories; // remote paths, each one curl command
    QStringList files;       // per directory, the names in it
    double bytes = 0;
    double aim = 0;
    bool withLftp = false; // also against `lftp -e mirror` of the directories
};

// lftp mirroring every directory of the case over one connection, as a person would fetch a tree.
ChildRun lftpMirror(const Case &measured, const quenza::test::FtpServerEndpoint &ftp, const QString &folder) {
    QStringList commands{u"set cmd:fail-exit yes"_s, u"set net:max-retries 1"_s};
    for (const QString &directory : measured.directories)
        commands << u"mirror %1 %2"_s.arg(directory, folder + directory);
    commands << u"exit"_s;
    return runChild({u"lftp"_s, u"-u"_s, ftp.user + u',' + ftp.password, u"-p"_s, QString::number(ftp.port), u"-e"_s,
                     commands.join(u"; "_s), ftp.host});
}

// curl with one command per directory, all its files over one connection.
ChildRun curlFetch(const Case &measured, const quenza::test::FtpServerEndpoint &ftp, const QString &folder) {
    const QString base = u"ftp://%1:%2"_s.arg(ftp.host).arg(ftp.port);
    ChildRun curl;
    for (const QString &directory : measured.directories) {
        QDir().mkpath(folder + directory);
        // Active mode (the server connects to curl): in passive mode this curl sometimes watches no
        // socket and sets no timer after the passive reply, and then waits up to a second per file
        // before it connects (3 to 170 s for the 2,000 small files), which is no transfer cost.
        QStringList command{
            u"curl"_s, u"-sS"_s, u"--fail"_s, u"--ftp-port"_s, ftp.host, u"-u"_s, ftp.user + u':' + ftp.password};
        for (const QString &file : measured.files)
            command << base + directory + u'/' + file << u"-o"_s << folder + directory + u'/' + file;
        const ChildRun one = runChild(command);
        curl.seconds += one.seconds;
        curl.peakKb = std::max(curl.peakKb, one.peakKb);
    }
    return curl;
}

// Each side runs `repeats` times, the sides in turns, each into folders of its own that are checked
// and removed before the next turn; the medians are compared, as this machine is shared.
void measure(const Case &measured, int repeats, const quenza::test::FtpServerEndpoint &ftp, const QString &work) {
    const QString label = QString::fromLatin1(measured.label).replace(u' ', u'-');
    Timings curl;
    Timings lftp;
    Timings copy;
    long servicePeakKb = 0;
    for (int turn = 0; turn < repeats; ++turn) {
        const QString suffix = u'-' + label + u'-' + QString::number(turn);
        const QString curlFolder = work + u"/curl"_s + suffix;
        const QString lftpFolder = work + u"/lftp"_s + suffix;
        const QString mirror = work + u"/espejo"_s + suffix;
        QDir().mkpath(mirror);

        ::sync(); // nothing of the tree's or the last turn's writing is left for the baselines to pay for
        curl.add(curlFetch(measured, ftp, curlFolder));
        if (measured.withLftp)
            lftp.add(lftpMirror(measured, ftp, lftpFolder));

        // The baselines' files go to the disk before Copiar starts, so that it does not pay for their
        // write-back.
        ::sync();
        Daemon daemon(qEnvironmentVariable("QUENZA_BENCH_SERVICE_LOG"));
        QStringList command{QCoreApplication::applicationFilePath(),
                            u"--copy"_s,
                            daemon.url(),
                            ftp.host,
                            QString::number(ftp.port),
                            ftp.user,
                            ftp.password,
                            mirror};
        copy.add(runChild(wrapped("QUENZA_BENCH_WRAP_COPY", command + measured.directories)));
        servicePeakKb = std::max(servicePeakKb, daemon.peakKb());
        if (contents(mirror) != contents(curlFolder))
            throw std::runtime_error(std::string(measured.label) + ": the mirror differs from what curl fetched");
        if (measured.withLftp && contents(lftpFolder) != contents(curlFolder))
            throw std::runtime_error(std::string(measured.label) + ": lftp fetched other files than curl");
        for (const QString &folder : {curlFolder, lftpFolder, mirror})
            QDir(folder).removeRecursively();
    }
    if (measured.withLftp)
        report(measured.label, measured.bytes, "lftp", lftp, copy, servicePeakKb, measured.aim);
    report(measured.label, measured.bytes, "curl", curl, copy, servicePeakKb, measured.aim);
}

// The bytes the service sent for the download of `remotePath`, from its request log.
qint64 bytesSent(const QString &logFile, const QString &remotePath) {
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly))
        throw std::runtime_error("the service log cannot be read");
    const QRegularExpression line(u"DownloadFileFromFtpHost .* path=\"%1\" outcome=\"0\" bytes=(\\d+)"_s.arg(
        QRegularExpression::escape(remotePath)));
    qint64 bytes = -1;
    for (const QString &text : QString::fromUtf8(log.readAll()).split(u'\n')) {
        if (const auto match = line.match(text); match.hasMatch())
            bytes = match.captured(1).toLongLong();
    }
    return bytes;
}

// A whole Copiar of one large file, then one that resumes a download of it cut off after half, as
// a dropped connection or a crash leaves it.
void measureResume(const Settings &settings, const QString &tree, const quenza::test::FtpServerEndpoint &ftp,
                   const QString &work) {
    const QString name = fileName(0);
    const QString remote = u'/' + resumeDirectory + u'/' + name;
    const qint64 size = qint64(settings.resumeMb) * 1024 * 1024;
    QDir().mkpath(tree + u'/' + resumeDirectory);
    writePatternFile(tree + remote, size);
    const QString logFile = work + u"/service-resume.log"_s;
    Daemon daemon(logFile);
    const auto copyInto = [&](const QString &mirror) {
        QDir().mkpath(mirror + u'/' + resumeDirectory);
        return runChild(wrapped("QUENZA_BENCH_WRAP_COPY",
                                {QCoreApplication::applicationFilePath(), u"--copy"_s, daemon.url(), ftp.host,
                                 QString::number(ftp.port), ftp.user, ftp.password, mirror, u'/' + resumeDirectory}));
    };
    const ChildRun whole = copyInto(work + u"/espejo-entero"_s);
    const qint64 wholeBytes = bytesSent(logFile, remote);

    // What the cut-off download left: the first half of the file under its partial name.
    TFTPClientCustomObject client;
    client.URL = daemon.url();
    client.Host = ftp.host;
    client.Port = QString::number(ftp.port);
    client.User = ftp.user;
    client.Password = ftp.password;
    client.Directory = u'/' + resumeDirectory;
    quenza::transfer::EntradaDirectorio entry;
    for (const auto &listed :
         quenza::transfer::leerListadoServicio(client.GetDirectoryRemoteFtpHost().DESCRIPCION_SALIDA.get()))
        if (listed.Name == name)
            entry = listed;
    const QString mirror = work + u"/espejo-reanudado"_s;
    const QString target = mirror + remote;
    QDir().mkpath(mirror + u'/' + resumeDirectory);
    QFile source(tree + remote);
    QFile partial(quenza::transfer::DescargaParcial::rutaParcial(target, {remote, entry.Size, entry.Modified}));
    if (!source.open(QIODevice::ReadOnly) || !partial.open(QIODevice::WriteOnly))
        throw std::runtime_error("the cut-off download cannot be prepared");
    for (qint64 left = size / 2; left > 0;) {
        const QByteArray block = source.read(std::min<qint64>(left, 8 * 1024 * 1024));
        partial.write(block);
        left -= block.size();
    }
    partial.close();

    const ChildRun resumed = copyInto(mirror);
    const qint64 resumedBytes = bytesSent(logFile, remote);
    const double mb = double(size) / (1024.0 * 1024.0);
    std::printf("resume after half (%.1f MB)\n", mb);
    std::printf("  whole Copiar    %8.3f s  read %8.1f MB\n", whole.seconds, double(wholeBytes) / (1024.0 * 1024.0));
    std::printf("  resumed Copiar  %8.3f s  read %8.1f MB\n", resumed.seconds,
                double(resumedBytes) / (1024.0 * 1024.0));
    std::printf("  bytes ratio resumed/whole %.2f (aim 0.50: only the missing half)  time ratio %.2f\n",
                double(resumedBytes) / double(wholeBytes), resumed.seconds / whole.seconds);
    if (QFileInfo(target).size() != size || contents(mirror) != contents(work + u"/espejo-entero"_s))
        throw std::runtime_error("the resumed download differs from the whole one");
}

int runBenchmark(const Settings &settings) {
    using quenza::test::FtpServerMode;
    using quenza::test::FtpTestServer;
    const auto kind = FtpTestServer::preferredKind(FtpServerMode::Plain);
    const QString unavailable = FtpTestServer::unavailableReason(FtpServerMode::Plain, kind);
    if (!unavailable.isEmpty()) {
        std::printf("bench_download: skipped: %s\n", qPrintable(unavailable));
        return 0;
    }
    QTemporaryDir work;
    const QString tree = work.filePath(u"tree"_s);
    Case small{"small files", {}, {}, 0, 1.5, true};
    for (int f = 0; f < settings.filesPerDir; ++f)
        small.files.append(fileName(f));
    for (int d = 0; d < settings.dirs; ++d) {
        small.directories.append(u'/' + directoryName(d));
        QDir().mkpath(tree + small.directories.last());
        if (!settings.runs(u"small"_s))
            continue;
        for (const QString &file : std::as_const(small.files))
            writePatternFile(tree + small.directories.last() + u'/' + file, qint64(settings.smallKb) * 1024);
    }
    small.bytes = double(settings.dirs) * settings.filesPerDir * settings.smallKb * 1024;
    Case large{"large files", {u'/' + largeDirectory}, {}, 0, 1.3};
    QDir().mkpath(tree + u'/' + largeDirectory);
    for (int f = 0; f < settings.largeFiles; ++f) {
        large.files.append(fileName(f));
        if (settings.runs(u"large"_s))
            writePatternFile(tree + u'/' + largeDirectory + u'/' + fileName(f), qint64(settings.largeMb) * 1024 * 1024);
    }
    large.bytes = double(settings.largeFiles) * settings.largeMb * 1024 * 1024;

    FtpTestServer server;
    const auto ftp = server.start(tree, FtpServerMode::Plain, kind);
    std::printf("bench_download: %s, %d x %d files of %d KB, %d files of %d MB\n",
                kind == quenza::test::FtpServerKind::Vsftpd ? "vsftpd" : "pyftpdlib", settings.dirs,
                settings.filesPerDir, settings.smallKb, settings.largeFiles, settings.largeMb);
    if (settings.runs(u"small"_s))
        measure(small, settings.repeats, ftp, work.path());
    if (settings.runs(u"large"_s)) {
        measure(large, settings.repeats, ftp, work.path());
        std::printf("aim: Copiar's peak memory flat in the file size\n");
    }
    if (settings.runs(u"resume"_s))
        measureResume(settings, tree, ftp, work.path());
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.value(0) == u"--copy"_s) {
        try {
            return runCopy(arguments.mid(1));
        } catch (const std::exception &error) {
            std::fprintf(stderr, "bench_download --copy: %s\n", error.what());
            return 1;
        }
    }
    Settings settings;
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        if (arguments[i] == u"--only"_s) {
            settings.only = arguments.value(i + 1);
            if (!QStringList{u"small"_s, u"large"_s, u"resume"_s}.contains(settings.only)) {
                std::fprintf(stderr, "bench_download: --only takes small, large or resume\n");
                return 2;
            }
            continue;
        }
        const int value = arguments.value(i + 1).toInt();
        int *setting = arguments[i] == u"--dirs"_s            ? &settings.dirs
                       : arguments[i] == u"--files-per-dir"_s ? &settings.filesPerDir
                       : arguments[i] == u"--small-kb"_s      ? &settings.smallKb
                       : arguments[i] == u"--large-files"_s   ? &settings.largeFiles
                       : arguments[i] == u"--large-mb"_s      ? &settings.largeMb
                       : arguments[i] == u"--resume-mb"_s     ? &settings.resumeMb
                       : arguments[i] == u"--repeats"_s       ? &settings.repeats
                                                              : nullptr;
        if (!setting) {
            std::fprintf(stderr, "bench_download: unknown option %s\n", qPrintable(arguments[i]));
            return 2;
        }
        if (value <= 0) {
            std::fprintf(stderr, "bench_download: %s needs a positive number\n", qPrintable(arguments[i]));
            return 2;
        }
        *setting = value;
    }
    try {
        return runBenchmark(settings);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_download: %s\n", error.what());
        return 1;
    }
}
