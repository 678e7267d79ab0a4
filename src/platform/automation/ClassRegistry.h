#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quenza::automation {

// One registered class: its identities and the routes by which its objects are activated.
struct ClassEntry {
    QString classId;        // registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case
    QString progId;         // "ZVaZeduvBD.ZVaZeduv"
    QString inprocLibrary;  // absolute path of the in-process server library (empty: none)
    QString factorySymbol;  // exported factory (default DefaultFactorySymbol)
    int remotePort = 0;     // port of the network server on a named computer (0: none)
    bool remoteTls = false; // the network route uses HTTPS
};

// The class registry: a readable INI text file with one section per class id, mapping ProgIDs to
// class ids and telling how each class is activated. Its location is $QUENZA_CLASS_REGISTRY when
// set, else $XDG_CONFIG_HOME/quenza/classes.ini (default ~/.config/quenza/classes.ini).
//
// The registry reads the file when it is made; write() and remove() change the one class in the
// file at once (through quenza::ProfileFile, keeping every other line, comment and entry that other
// processes wrote meanwhile) and read it again. Sections whose name is no class id are ignored; a
// file that cannot be read, or a class whose port is no number, raises quenza::Error naming it.
class ClassRegistry {
public:
    static ClassRegistry open(); // the file above (missing file = empty registry)
    static QString defaultFilePath();

    explicit ClassRegistry(const QString &filePath);

    const QString &filePath() const { return m_filePath; }
    const QList<ClassEntry> &entries() const { return m_entries; }

    std::optional<ClassEntry> findByClassId(const QString &classId) const; // case-insensitive
    std::optional<ClassEntry> findByProgId(const QString &progId) const;   // case-insensitive

    void write(const ClassEntry &entry); // adds or replaces (by class id), saves at once
    void remove(const QString &classId);

private:
    void load();

    QString m_filePath;
    QList<ClassEntry> m_entries;
};

} // namespace quenza::automation
