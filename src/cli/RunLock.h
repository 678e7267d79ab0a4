#pragma once

#include <QString>

#include <functional>

namespace quenza::cli {

// One run of a job at a time on this machine: an exclusive flock(2) on a lock file beside the job
// file, held until the object goes (or the process ends, however it ends). The kernel drops the
// lock with the process, so a killed run never leaves a stale lock behind.
class RunLock final {
public:
    // Opens (creating) `path`. Raises quenza::Error when it cannot.
    explicit RunLock(const QString &path);
    ~RunLock();
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

    // Takes the lock without waiting; false when another run holds it.
    bool tryAcquire();
    // Waits until the other run lets go, then takes the lock.
    void acquire();
    // The process id the holder wrote into the file, for messages; 0 when unknown.
    qint64 holder() const;

private:
    void writeHolder();

    QString m_path;
    int m_fd = -1;
};

} // namespace quenza::cli
