#include "framework/MachineStatus.h"

#include "platform/NumberText.h"

#include <QFile>

#include <sys/statvfs.h>
#include <sys/sysinfo.h>

#include <optional>

namespace quenza::framework {

namespace {

// The kernel's estimate of the memory that programs can still get without swapping, page cache
// included; nothing when the kernel does not report it.
std::optional<quint64> availableMemoryBytes() {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    while (!meminfo.atEnd()) {
        const QByteArray line = meminfo.readLine();
        if (!line.startsWith("MemAvailable:"))
            continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        bool ok = false;
        const quint64 kilobytes = parts.value(1).toULongLong(&ok);
        if (ok)
            return kilobytes * 1024;
    }
    return std::nullopt;
}

} // namespace

MemoryStatus readMemoryStatus() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0 || info.totalram == 0)
        return {};
    const quint64 unit = info.mem_unit ? info.mem_unit : 1;
    const quint64 total = quint64(info.totalram) * unit;
    // What is not available to programs is in use; without the kernel's estimate, free and buffer
    // memory are what can be handed out at once.
    const quint64 available = availableMemoryBytes().value_or((quint64(info.freeram) + quint64(info.bufferram)) * unit);
    const quint64 used = available < total ? total - available : 0;
    return {total, int(used * 100 / total)};
}

qint64 freeDiskBytes(const QString &folder) {
    struct statvfs status {};
    if (statvfs(QFile::encodeName(folder).constData(), &status) != 0)
        return -1;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

QString totalMemoryText(quint64 totalBytes) {
    return formatFloat(QStringLiteral("#,###"), double(totalBytes / 1024)) + QStringLiteral(" KB");
}

QString memoryLoadText(int percent) {
    return QStringLiteral("%1 %").arg(percent);
}

QString freeSpaceText(qint64 freeBytes) {
    const qint64 megabytes = freeBytes / 1024 / 1024;
    QString figure = formatFloat(QStringLiteral("#,#"), double(megabytes));
    if (figure.isEmpty())
        figure = QStringLiteral("0"); // the format writes zero as nothing
    return figure + QStringLiteral(" MB libres");
}

} // namespace quenza::framework
