#pragma once

#include <QString>
#include <QVariantList>

#include <list>
#include <mutex>
#include <utility>
#include <vector>

namespace quenza::appserver {

// The reads a program's window makes right after its company is chosen, learned from the
// sessions of a server so that the company choice of the next start, on any workstation, can
// answer with them (AsignaEmpresa's read-ahead). Only the requests are kept (a provider's read:
// provider, options, command text, parameters), never an answer: each start runs them again as
// its own session, with that session's rights. Learned per database profile, program, company and
// user: a read's command text may do more than read, so a session runs only requests its own user
// sent before, never another user's. The latest start's reads replace the earlier ones. Bounded: a few reads of limited
// size per program and company, and a limited number of programs and companies, the least recently used forgotten
// first. One store serves every session of a server configuration, on any thread.
//
// Kept in a file of the server's own beside its configuration file (owner-only, like the server
// key), so the first start after a server restart reads ahead too. Loaded when the store is made,
// written again whenever a learn changes what is kept; a file that is broken or larger than the
// bounds allow is ignored with a log line and replaced by the next learn.
class StartReads {
public:
    static constexpr std::size_t MostReads = 8;
    static constexpr std::size_t MostKeys = 256;
    static constexpr qsizetype MostRequestBytes = 16 * 1024;

    struct Key {
        QString profile;
        QString program;
        int company = 0;
        QString user;
        bool operator==(const Key &) const = default;
    };

    // The store of the server whose configuration file is `configFile`.
    static StartReads &forServer(const QString &configFile);
    // The file the store of `configFile` is kept in; empty for a configuration of no file.
    static QString storeFile(const QString &configFile);

    // A store kept in `file` (none when empty), loaded from it now.
    explicit StartReads(QString file);

    // The reads learned for `key`, oldest first; empty when none.
    std::vector<QVariantList> reads(const Key &key);
    // What the start of `key` read after its company choice, in order; replaces what was learned.
    // Requests larger than MostRequestBytes end the list there.
    void learn(const Key &key, const std::vector<QVariantList> &reads);

private:
    void load();
    void save();

    const QString m_file;
    std::mutex m_saveMutex; // one writer of the file at a time, each with the latest entries
    std::mutex m_mutex;
    std::list<std::pair<Key, std::vector<QVariantList>>> m_entries; // most recently used first
};

} // namespace quenza::appserver
