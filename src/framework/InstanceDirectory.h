#pragma once

#include <QList>
#include <QString>

namespace quenza::framework {

// One live instance of an application window, as its process registered it.
struct InstanceEntry {
    QString id; // unique among the live entries: "<pid>-<n>"
    qint64 processId = 0;
    quint64 windowId = 0; // the window's native id in its process
    QString className;
    QString title;
    QString socketPath; // where the instance listens for "raise"
};

// The per-user folder in which every live instance of the suite's windows has an entry: the
// stand-in for enumerating the desktop's top-level windows. An entry is "<id>.json" beside
// "<id>.lock", which its process holds locked while it lives, so an entry left by a process that
// died is recognised and removed by the next reader.
class InstanceDirectory final {
public:
    // $XDG_RUNTIME_DIR/quenza-instances (the runtime folder Qt reports when the variable is unset).
    static QString defaultFolder();

    explicit InstanceDirectory(QString folder = defaultFolder());

    const QString &folder() const { return m_folder; }
    // Creates the folder (mode 0700) when missing; raises quenza::OSError when it cannot.
    void ensureExists() const;

    // The entries of live instances, sorted by id; entries of dead processes are removed.
    QList<InstanceEntry> liveEntries() const;

    QString entryPath(const QString &id) const;
    QString lockPath(const QString &id) const;
    QString socketPath(const QString &id) const;

private:
    QString m_folder;
};

} // namespace quenza::framework
