#pragma once

#include <QString>
#include <QtGlobal>

namespace quenza::framework {

// The machine figures the about box shows.
struct MemoryStatus {
    quint64 totalPhysicalBytes = 0;
    int memoryLoadPercent = 0; // share of physical memory in use, 0..100
};

// Reads the memory status of the machine (sysinfo); zero figures when it cannot be read.
MemoryStatus readMemoryStatus();
// Free bytes of the file system holding `folder` for an unprivileged user (statvfs); -1 when they
// cannot be read.
qint64 freeDiskBytes(const QString &folder);

// "16,318,112 KB": total physical memory in kilobytes with thousands separators.
QString totalMemoryText(quint64 totalBytes);
// "63 %".
QString memoryLoadText(int percent);
// "12,345 MB libres": free space in megabytes; an unreadable figure (-1) shows as 0.
QString freeSpaceText(qint64 freeBytes);

} // namespace quenza::framework
