#include "appserver/StartReads.h"

#include "platform/VariantCbor.h"

#include <QCborValue>

#include <algorithm>
#include <map>

namespace quenza::appserver {

StartReads &StartReads::forServer(const QString &configFile) {
    static std::mutex mutex;
    static std::map<QString, StartReads> stores;
    std::lock_guard lock(mutex);
    return stores[configFile];
}

std::vector<QVariantList> StartReads::reads(const Key &key) {
    std::lock_guard lock(m_mutex);
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const auto &entry) { return entry.first == key; });
    if (found == m_entries.end())
        return {};
    m_entries.splice(m_entries.begin(), m_entries, found);
    return found->second;
}

void StartReads::learn(const Key &key, const std::vector<QVariantList> &reads) {
    std::vector<QVariantList> kept;
    for (const QVariantList &read : reads) {
        if (kept.size() == MostReads)
            break;
        QByteArray bytes;
        try {
            bytes = variant::toCbor(QVariant(read)).toCbor();
        } catch (const std::exception &) {
            break; // a value of no kind: not worth reading ahead
        }
        if (bytes.size() > MostRequestBytes)
            break;
        kept.push_back(read);
    }
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](const auto &entry) { return entry.first == key; });
    if (kept.empty())
        return;
    m_entries.emplace_front(key, std::move(kept));
    while (m_entries.size() > MostKeys)
        m_entries.pop_back();
}

} // namespace quenza::appserver
