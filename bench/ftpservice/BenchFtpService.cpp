// Measures the file-transfer service against curl fetching the same files from the same FTP
// server in the same run: many small files (one curl command per directory, all its files over
// one connection) and one large file. Prints times, throughput ratios and the peak resident
// memory of the service, of its client and of curl.
//
//   bench_ftpservice [--dirs N] [--files-per-dir N] [--small-kb N] [--large-mb N]
//
// The client side runs in a child process (this program with --client), so that its peak memory
// is its own.
#include "data/FTPClientLibrary.h"
#include "data/SFTPServiceManager.h"
#include "platform/soap/Envelope.h"

#include "support/ftp/FtpTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include "BenchSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using quenza::bench::ChildRun;
using quenza::bench::peakResidentKb;
using quenza::bench::runChild;
using quenza::bench::writePatternFile;

namespace {

using Clock = std::chrono::steady_clock;

// Defaults give 20 x 100 = 2000 small files of 4 KB, 8,192,000 bytes in all, and one file of 512
// MB. main lets only positive values through, so the loops over these counts run at least once.
struct Settings {
    int dirs = 20;
    int filesPerDir = 100;
    int smallKb = 4;
    int largeMb = 512;
};

// Pads to at least two digits: 7 gives D07, 100 gives D100. The parent builds the tree with these
// names and the client child asks for them again, so both sides must keep using this function.
QString directoryName(int index) {
    return QStringLiteral("D%1").arg(index, 2, 10, QLatin1Char('0'));
}
// Pads to at least three digits: 5 gives f005.bin, 1000 gives f1000.bin.
QString fileName(int index) {
    return QStringLiteral("f%1.bin").arg(index, 3, 10, QLatin1Char('0'));
}

// The service daemon on a port of its own, for one measurement.
class Daemon {
public:
    // Port 0 asks the system for a free port, so the constructor returns only once the daemon's
    // first line of output has told which one it got.
    explicit Daemon(const QString &logFile) {
        m_process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/quenza-ftpservice"));
        m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--log-file"), logFile});
        m_process.start();
        // Waits for a whole line, since output can arrive in pieces. waitForReadyRead turns false
        // after 30 seconds of silence or when the process ends; with no output the line is then
        // empty and the check below throws.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("listening on ")))
            throw std::runtime_error("the service did not start: " + line.toStdString());
        // The 13 characters skipped are the length of "listening on ", so "listening on HOST:4021"
        // leaves HOST:4021 for the URL.
        m_url = QStringLiteral("http://") + line.mid(13);
    }
    // Asks the process to end and waits up to 30 seconds for it, so that the daemon of one
    // measurement does not run on into the next.
    ~Daemon() {
        m_process.terminate();
        m_process.waitForFinished(30000);
    }
    const QString &url() const { return m_url; }
    // Needs the daemon still running: the figure comes from its /proc entry, which goes away with
    // the process, and the result would then be -1.
    long peakKb() const { return peakResidentKb(m_process.processId()); }

private:
    QProcess m_process;
    QString m_url;
};

// --client URL HOST PORT USER PASSWORD small DIRS | large PATH: fetches through the service as the
// module does (list a directory, then each file by its bare name) and throws the bytes away.
int runClient(const QStringList &arguments) {
    // Arguments are read by position, and value() gives an empty string for a missing one. A
    // return of 1 reaches the parent through runChild, which turns it into an exception that ends
    // the benchmark.
    TFTPClientCustomObject client;
    client.URL = arguments.value(0);
    client.Host = arguments.value(1);
    client.Port = arguments.value(2);
    client.User = arguments.value(3);
    client.Password = arguments.value(4);
    QFile sink(QStringLiteral("/dev/null"));
    if (!sink.open(QIODevice::WriteOnly))
        return 1;
    // Both modes share this one client and one open sink. Each call changes client.Directory,
    // which is why the loop over directories sets it again before each listing.
    const auto fetch = [&](const QString &path) {
        client.Directory = path;
        if (!client.DownloadFileFromFtpHost(sink)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(client.SALIDA().DESCRIPCION_SALIDA.get()));
            return false;
        }
        return true;
    };
    if (arguments.value(5) == QLatin1String("large"))
        return fetch(arguments.value(6)) ? 0 : 1;
    // Walks D00, D01 and so on up to the count given, which has to match the number of directories
    // the parent created.
    for (int d = 0; d < arguments.value(6).toInt(); ++d) {
        client.Directory = QLatin1Char('/') + directoryName(d);
        if (client.GetDirectoryRemoteFtpHost().CODIGO_SALIDA.get() != 0) {
            std::fprintf(stderr, "%s\n", qPrintable(client.SALIDA().DESCRIPCION_SALIDA.get()));
            return 1;
        }
        // The listing arrives as XML in the output text. It is parsed into a document of its own
        // before the first fetch, as the fetches go on using the same client.
        QDomDocument listing;
        listing.setContent(client.SALIDA().DESCRIPCION_SALIDA.get());
        const QDomElement root = listing.documentElement();
        // Entries sit two levels below the root, grouped under elements whose names are not looked
        // at; an entry whose type is other than F is passed over.
        for (QDomElement group = root.firstChildElement(); !group.isNull(); group = group.nextSiblingElement())
            for (QDomElement entry = group.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement())
                if (entry.firstChildElement(QStringLiteral("type")).text() == QLatin1String("F") &&
                    !fetch(entry.firstChildElement(QStringLiteral("name")).text()))
                    return 1;
    }
    return 0;
}

// Builds the download message as bytes, so that curl can post it without the client library. The
// message takes over the info object through the move, so info has to be filled before that and
// not used after.
QByteArray downloadRequest(const quenza::test::FtpServerEndpoint &ftp, const QString &path) {
    SFTPServiceManager::registerFTPServiceManager();
    SFTPServiceManager::DownloadFileFromFtpHost message;
    auto info = std::make_unique<SFTPServiceManager::T_INFO_FTP>();
    info->Host.set(ftp.host);
    info->Port.set(QString::number(ftp.port));
    info->User.set(ftp.user);
    info->Password.set(ftp.password);
    info->Directory.set(path);
    message._P_INFO_FTP.set(std::move(info));
    return quenza::soap::writeEnvelope(message);
}

// MB here is 1024 * 1024 bytes: the default small files, 8,192,000 bytes, count as 7.8 MB, and 2 s
// for them print as 3.9 MB/s. A time ratio above 1 means the service took longer than curl.
void report(const char *label, double bytes, const ChildRun &curl, const ChildRun &client, long servicePeakKb) {
    const double mb = bytes / (1024.0 * 1024.0);
    std::printf("%s\n", label);
    std::printf("  curl     %8.3f s  %8.1f MB/s  peak %6ld kB\n", curl.seconds, mb / curl.seconds, curl.peakKb);
    std::printf("  service  %8.3f s  %8.1f MB/s  client peak %6ld kB  service peak %6ld kB\n", client.seconds,
                mb / client.seconds, client.peakKb, servicePeakKb);
    std::printf("  time ratio service/curl %.2f\n", client.seconds / curl.seconds);
}

int runBenchmark(const Settings &settings) {
    using quenza::test::FtpServerMode;
    using quenza::test::FtpTestServer;
    const auto kind = FtpTestServer::preferredKind(FtpServerMode::Plain);
    const QString unavailable = FtpTestServer::unavailableReason(FtpServerMode::Plain, kind);
    // Without a usable FTP server the run counts as skipped and ends with 0, before the sample
    // files are written.
    if (!unavailable.isEmpty()) {
        std::printf("bench_ftpservice: skipped: %s\n", qPrintable(unavailable));
        return 0;
    }
    // Declared before the server and the daemons, so it is destroyed after them: the served tree
    // and the log files lie in it and are removed with it.
    QTemporaryDir work;
    const QString tree = work.filePath(QStringLiteral("tree"));
    for (int d = 0; d < settings.dirs; ++d) {
        QDir().mkpath(tree + QLatin1Char('/') + directoryName(d));
        for (int f = 0; f < settings.filesPerDir; ++f)
            writePatternFile(tree + QLatin1Char('/') + directoryName(d) + QLatin1Char('/') + fileName(f),
                             qint64(settings.smallKb) * 1024);
    }
    // Widened to qint64 before multiplying, since 2048 MB is already 2^31 bytes and beyond int.
    // The file lies beside the D folders, not in one, so the small-file client does not list it.
    writePatternFile(tree + QStringLiteral("/large.bin"), qint64(settings.largeMb) * 1024 * 1024);

    FtpTestServer server;
    const auto ftp = server.start(tree, FtpServerMode::Plain, kind);
    const QString base = QStringLiteral("ftp://%1:%2/").arg(ftp.host).arg(ftp.port);
    const QString credentials = ftp.user + QLatin1Char(':') + ftp.password;
    std::printf("bench_ftpservice: %s, %d x %d files of %d KB, one file of %d MB\n",
                kind == quenza::test::FtpServerKind::Vsftpd ? "vsftpd" : "pyftpdlib", settings.dirs,
                settings.filesPerDir, settings.smallKb, settings.largeMb);

    // curl in active mode (the server connects to it): in passive mode this curl sometimes watches
    // no socket and sets no timer after the passive reply, and then waits up to a second before it
    // connects, which is no transfer cost.
    const QStringList curlCommand{QStringLiteral("curl"),
                                  QStringLiteral("-sS"),
                                  QStringLiteral("--fail"),
                                  QStringLiteral("--ftp-port"),
                                  ftp.host,
                                  QStringLiteral("-u"),
                                  credentials};
    // Small files: curl, one command (one connection) per directory.
    ChildRun curlSmall;
    // The commands run one after another, so their times add up while the peak is the largest of
    // them, not the sum.
    for (int d = 0; d < settings.dirs; ++d) {
        QStringList command = curlCommand;
        // curl pairs each -o with one URL; a URL without its own -o would send its bytes to
        // standard output.
        for (int f = 0; f < settings.filesPerDir; ++f)
            command << base + directoryName(d) + QLatin1Char('/') + fileName(f) << QStringLiteral("-o")
                    << QStringLiteral("/dev/null");
        const ChildRun one = runChild(command);
        curlSmall.seconds += one.seconds;
        curlSmall.peakKb = std::max(curlSmall.peakKb, one.peakKb);
    }
    const QString self = QCoreApplication::applicationFilePath();
    // The empty entry at index 2 is the place of the service URL. It is filled in per measurement,
    // because the port is known only after a Daemon has started.
    const QStringList clientBase{
        self, QStringLiteral("--client"), QString(), ftp.host, QString::number(ftp.port), ftp.user, ftp.password};
    ChildRun serviceSmall;
    long servicePeakSmall = 0;
    {
        // The block bounds the daemon's life: its peak must be read before the closing brace stops
        // it, and the large file gets a fresh process whose peak owes nothing to this run.
        Daemon daemon(work.filePath(QStringLiteral("small.log")));
        QStringList command = clientBase;
        command[2] = daemon.url();
        serviceSmall = runChild(command << QStringLiteral("small") << QString::number(settings.dirs));
        servicePeakSmall = daemon.peakKb();
    }
    // The first factor is a double, so the whole product is computed in floating point and cannot
    // overflow int.
    report("small files", double(settings.dirs) * settings.filesPerDir * settings.smallKb * 1024, curlSmall,
           serviceSmall, servicePeakSmall);

    const ChildRun curlLarge = runChild(curlCommand + QStringList{base + QStringLiteral("large.bin"),
                                                                  QStringLiteral("-o"), QStringLiteral("/dev/null")});
    ChildRun serviceLarge;
    ChildRun rawLarge;
    long servicePeakLarge = 0;
    {
        Daemon daemon(work.filePath(QStringLiteral("large.log")));
        QStringList command = clientBase;
        command[2] = daemon.url();
        serviceLarge = runChild(command << QStringLiteral("large") << QStringLiteral("/large.bin"));
        // The same answer taken by curl as plain HTTP and thrown away undecoded: the service's own share.
        const QString request = work.filePath(QStringLiteral("download.xml"));
        QFile body(request);
        if (!body.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the request");
        body.write(downloadRequest(ftp, QStringLiteral("/large.bin")));
        // Closing flushes the buffered request; curl opens the file by name next and could
        // otherwise find it short.
        body.close();
        // --data-binary makes this a POST and sends the file named after the @ unchanged, where
        // --data would strip line breaks.
        rawLarge =
            runChild({QStringLiteral("curl"), QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("-H"),
                      QStringLiteral("Content-Type: text/xml; charset=utf-8"), QStringLiteral("--data-binary"),
                      u'@' + request, daemon.url(), QStringLiteral("-o"), QStringLiteral("/dev/null")});
        // Read after both transfers, so the service peak in the large-file row covers the client's
        // download and curl's.
        servicePeakLarge = daemon.peakKb();
    }
    report("large file", double(settings.largeMb) * 1024 * 1024, curlLarge, serviceLarge, servicePeakLarge);
    std::printf("  service with an undecoding HTTP client %8.3f s, time ratio to curl %.2f\n", rawLarge.seconds,
                rawLarge.seconds / curlLarge.seconds);
    // Printed for the reader to compare with; nothing here checks them, and missing an aim still
    // ends with 0.
    std::printf("aims: small files at most 3x curl, large file at most 1.5x, service and client under 64 MB\n");
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // The client mode is settled first, since its arguments are positional and would not pass the
    // option loop below.
    if (arguments.value(0) == QLatin1String("--client"))
        return runClient(arguments.mid(1));
    Settings settings;
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        // toInt gives 0 for text that is no number, so the one test below refuses both "abc" and
        // "-5".
        const int value = arguments[i + 1].toInt();
        if (value <= 0) {
            std::fprintf(stderr, "bench_ftpservice: %s needs a positive number\n", qPrintable(arguments[i]));
            return 2;
        }
        if (arguments[i] == QLatin1String("--dirs"))
            settings.dirs = value;
        else if (arguments[i] == QLatin1String("--files-per-dir"))
            settings.filesPerDir = value;
        else if (arguments[i] == QLatin1String("--small-kb"))
            settings.smallKb = value;
        else if (arguments[i] == QLatin1String("--large-mb"))
            settings.largeMb = value;
        else {
            std::fprintf(stderr, "bench_ftpservice: unknown option %s\n", qPrintable(arguments[i]));
            return 2;
        }
    }
    // Failures to write a file, start the service or finish a child arrive here as exceptions and
    // end with 1; 2 is kept for wrong options.
    try {
        return runBenchmark(settings);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_ftpservice: %s\n", error.what());
        return 1;
    }
}
