/*
 * Remembers, for each key, the first few requests a start made, and hands them back at the next
 * start. Entries live in one list ordered by use: a lookup or a learn moves its key to the front,
 * and the surplus falls off the back. A learn that changes the list rewrites the whole file, which
 * the constructor reads back under the same bounds. One mutex guards the list and a second the
 * file; where both are needed, the file's is taken first.
 */
#include "appserver/StartReads.h"

#include "platform/VariantCbor.h"

#include <QCborArray>
#include <QCborValue>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <map>

namespace quenza::appserver {
namespace {

// The most a file within the bounds holds: every key's reads at their largest, with room for the
// key's own texts.
constexpr qint64 MostFileBytes =
    qint64(StartReads::MostKeys) * (qint64(StartReads::MostReads) * StartReads::MostRequestBytes + 4096);

// One encoding serves both the size bound and the comparison in learn(), so both judge what the
// file would hold.
QByteArray encoded(const QVariantList &read) {
    return variant::toCbor(QVariant(read)).toCbor();
}

} // namespace

// try_emplace builds a store, and so reads its file, only for a path not seen before. Map nodes do
// not move, so the returned reference stays valid while other stores are added.
StartReads &StartReads::forServer(const QString &configFile) {
    static std::mutex mutex;
    static std::map<QString, StartReads> stores;
    std::lock_guard lock(mutex);
    return stores.try_emplace(configFile, storeFile(configFile)).first->second;
}

QString StartReads::storeFile(const QString &configFile) {
    if (configFile.isEmpty())
        return {};
    const QFileInfo config(configFile);
    // Only the last suffix is replaced: "server.conf" gives "server.start-reads", "a.b.conf" gives
    // "a.b.start-reads".
    return config.absolutePath() + QLatin1Char('/') + config.completeBaseName() + QStringLiteral(".start-reads");
}

StartReads::StartReads(QString file)
    : m_file(std::move(file)) {
    // No lock is needed, as no other thread can know the store yet.
    load();
}

std::vector<QVariantList> StartReads::reads(const Key &key) {
    std::lock_guard lock(m_mutex);
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const auto &entry) { return entry.first == key; });
    if (found == m_entries.end())
        return {};
    // splice relinks the node without copying it, and `found` stays valid. The caller gets a copy,
    // which it can use after the lock is released.
    m_entries.splice(m_entries.begin(), m_entries, found);
    return found->second;
}

// Encoding is done before the lock is taken. The loop stops at the first read that does not fit
// instead of skipping it, so what is kept is an unbroken beginning of the start's reads.
void StartReads::learn(const Key &key, const std::vector<QVariantList> &reads) {
    std::vector<QVariantList> kept;
    std::vector<QByteArray> keptBytes;
    for (const QVariantList &read : reads) {
        if (kept.size() == MostReads)
            break;
        QByteArray bytes;
        try {
            bytes = encoded(read);
        } catch (const std::exception &) {
            break; // a value of no kind: not worth reading ahead
        }
        if (bytes.size() > MostRequestBytes)
            break;
        kept.push_back(read);
        keptBytes.push_back(std::move(bytes));
    }
    {
        std::lock_guard lock(m_mutex);
        const auto found =
            std::find_if(m_entries.begin(), m_entries.end(), [&](const auto &entry) { return entry.first == key; });
        // Lists of different length are unequal. A key not known and nothing to keep also counts
        // as unchanged, so no file is written for it.
        const bool unchanged =
            found == m_entries.end()
                ? kept.empty()
                : std::ranges::equal(found->second, keptBytes, [](const QVariantList &read, const QByteArray &bytes) {
                      return encoded(read) == bytes;
                  });
        if (unchanged) {
            if (found != m_entries.end())
                m_entries.splice(m_entries.begin(), m_entries, found);
            return;
        }
        // With an empty `kept` the key is forgotten altogether; an entry without reads is never
        // stored.
        if (found != m_entries.end())
            m_entries.erase(found);
        if (!kept.empty()) {
            m_entries.emplace_front(key, std::move(kept));
            while (m_entries.size() > MostKeys)
                m_entries.pop_back();
        }
    }
    // Called after the lock has ended, because save() takes m_mutex itself and a std::mutex cannot
    // be locked twice by one thread.
    save();
}

void StartReads::load() {
    if (m_file.isEmpty() || !QFile::exists(m_file))
        return;
    // Also drops the entries read so far: a file counts as a whole or not at all.
    const auto ignore = [&](const QString &why) {
        qWarning("quenza-appserver: ignoring the learned start reads %s: %s", qPrintable(m_file), qPrintable(why));
        m_entries.clear();
    };
    QFile file(m_file);
    // The bound is 256 * (8 * 16384 + 4096) = 34603008 bytes, or 33 MiB, and is checked before
    // anything is read into memory.
    if (file.size() > MostFileBytes)
        return ignore(QStringLiteral("larger than the store's bounds allow"));
    if (!file.open(QIODevice::ReadOnly))
        return ignore(file.errorString());
    QCborParserError error;
    const QCborValue stored = QCborValue::fromCbor(file.readAll(), &error);
    if (error.error != QCborError::NoError || !stored.isArray() || stored.toArray().size() > qsizetype(MostKeys))
        return ignore(QStringLiteral("not a list of learned reads within the bounds"));
    try {
        for (const QCborValue &entry : stored.toArray()) {
            // [profile, program, company, user, [request, ...]]
            const QCborArray fields = entry.toArray();
            // Reading index 4 before the size check is harmless: a missing element is undefined
            // and gives an empty array, which the test below refuses.
            const QCborArray requests = fields.at(4).toArray();
            if (fields.size() != 5 || !fields.at(0).isString() || !fields.at(1).isString() ||
                !fields.at(2).isInteger() || !fields.at(3).isString() || requests.isEmpty() ||
                requests.size() > qsizetype(MostReads))
                return ignore(QStringLiteral("an entry is not a key with its reads"));
            std::vector<QVariantList> reads;
            for (const QCborValue &request : requests) {
                const QVariant read = variant::fromCbor(request);
                if (read.typeId() != QMetaType::QVariantList || encoded(read.toList()).size() > MostRequestBytes)
                    return ignore(QStringLiteral("a read is not a request within the bounds"));
                reads.push_back(read.toList());
            }
            // Appending keeps the order of the file, which save() writes from the most recently
            // used on.
            m_entries.emplace_back(Key{fields.at(0).toString(), fields.at(1).toString(),
                                       int(fields.at(2).toInteger()), fields.at(3).toString()},
                                   std::move(reads));
        }
    } catch (const std::exception &failure) {
        ignore(QString::fromUtf8(failure.what()));
    }
}

void StartReads::save() {
    if (m_file.isEmpty())
        return;
    // Taken before the entries are copied, so that the last writer also has the newest list.
    // m_mutex is held only for the copying, and lookups need not wait for the disk.
    std::lock_guard saving(m_saveMutex);
    QCborArray entries;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[key, reads] : m_entries) {
            QCborArray requests;
            for (const QVariantList &read : reads)
                requests.append(variant::toCbor(QVariant(read)));
            entries.append(QCborArray{key.profile, key.program, key.company, key.user, requests});
        }
    }
    const QByteArray bytes = QCborValue(entries).toCbor();
    // Written aside and renamed into place: a reader, or a crash, never meets half a file.
    QSaveFile file(m_file);
    // Permissions are narrowed before the first byte is written. If any step fails, the earlier
    // file stays and the entries in memory remain in use.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit())
        qWarning("quenza-appserver: cannot keep the learned start reads in %s: %s", qPrintable(m_file),
                 qPrintable(file.errorString()));
}

} // namespace quenza::appserver
