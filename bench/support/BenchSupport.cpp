/*
 * Creates sample data and measures processes for the benchmarks. A child is timed around its spawn
 * and wait, with its peak memory taken from the kernel's accounting; a process still running is
 * read through /proc instead. Both memory figures are in kB. A file that cannot be opened for
 * writing or a failed child raises an exception, while an unreadable peak is returned as -1.
 */
#include "BenchSupport.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace quenza::bench {

void writePatternFile(const QString &path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 131 + 7) & 0xff);
    // left may end below zero: 4096 bytes take one write of 4096 and leave 4096 - 1048576.
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
}

ChildRun runChild(const QStringList &arguments) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::string> storage;
    for (const QString &argument : arguments)
        storage.push_back(argument.toStdString());
    // Pointers are taken only once storage is complete, as its growth could move the strings.
    std::vector<char *> argv;
    for (std::string &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + storage[0]);
    int status = 0;
    rusage usage{};
    // Reports this child alone, where getrusage for children would give the largest peak of those
    // waited for so far.
    wait4(pid, &status, 0, &usage);
    ChildRun run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKb = usage.ru_maxrss;
    // The message shows the raw wait status, so exit code 1 appears as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(storage[0] + " failed (status " + std::to_string(status) + ")");
    return run;
}

long peakResidentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression peak(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
    const auto match = peak.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

} // namespace quenza::bench
