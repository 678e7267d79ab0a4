/*
 * Learns the reads that follow a company choice and serves them early at the next start. For each
 * call, answer comes first and may serve it from m_ready; succeeded follows once the call is done
 * and does the learning. The sign-on and the company choice together form the key under which
 * reads are recorded, compared with the learned list and saved. When the server sent answers with
 * the choice, readAhead must take them before succeeded sees that choice, because succeeded
 * requests only the learned reads not yet in m_ready. With an empty server name these steps do
 * nothing.
 */
#include "data/ReadAhead.h"

#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/VariantCbor.h"
#include "platform/automation/ProviderProtocol.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <optional>
#include <utility>

using namespace quenza;

namespace {

// Limits both what is recorded and what is accepted from the cache file.
constexpr std::size_t MostReads = 8;
constexpr qsizetype MostServers = 32; // entries kept in the cache file
const QString GetRecords = QString::fromLatin1(automation::provider::GetRecords);
const QString ProgramLogin = QStringLiteral("ProgramLogin");
const QString AsignaEmpresa = QStringLiteral("AsignaEmpresa");

QString cacheFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/quenza/read-ahead.cbor");
}

// The sign-on request as far as the reads depend on it: not on the credential (never kept) nor
// on the workstation's address.
QVariantList withoutCredential(QVariantList signOn) {
    // The items are blanked and not removed, so the others keep their positions; a shorter list is
    // left as it is beyond its end.
    for (const int left : {2, 6})
        if (left < signOn.size())
            signOn[left] = QVariant();
    return signOn;
}

// The company a choice's inputs name.
std::optional<qint64> companyOf(const QVariant &choice) {
    // The company comes either bare or as the first item of an array. A value that cannot be
    // converted gives no company instead of an error.
    const QVariant code = variant::isArray(choice) ? choice.toList().value(0) : choice;
    try {
        return variant::toInteger(code);
    } catch (const ConversionError &) {
        return std::nullopt;
    }
}

QCborMap readCache() {
    QFile file(cacheFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing, unreadable or damaged file ends up as an empty map, which is treated as nothing
    // learned yet.
    return QCborValue::fromCbor(file.readAll()).toMap();
}

} // namespace

ReadAhead::ReadAhead(QString server)
    : m_server(std::move(server)) {
    if (!m_server.isEmpty())
        load();
}

QVariantList ReadAhead::lastStart(const QVariantList &signOn, const QVariant &company) const {
    const QVariantList key = m_learnedKey.toList();
    // The key holds the sign-on and the list of the choice's inputs, so the company is in the
    // first of those inputs. Comparing the converted numbers lets a bare 3 match an array holding
    // 3, and the check for a missing number keeps two unreadable companies from counting as equal.
    const std::optional<qint64> learnedCompany = companyOf(key.value(1).toList().value(0));
    if (m_server.isEmpty() || key.value(0).toList() != withoutCredential(signOn) || !learnedCompany ||
        learnedCompany != companyOf(company))
        return {};
    return QVariantList(m_learned.begin(), m_learned.end());
}

QVariantList ReadAhead::lastStart(const QVariantList &inputs) const {
    // Stricter than the other overload: the inputs must equal the learned ones as a whole, under
    // the sign-on of the current session.
    if (m_server.isEmpty() || m_learnedKey != QVariant(QVariantList{m_signOn, inputs}))
        return {};
    return QVariantList(m_learned.begin(), m_learned.end());
}

int ReadAhead::spareConnections() const {
    // Reads the server answers with the company choice need no connections of their own.
    return m_serverReadsAhead ? 0 : std::max(0, int(m_learned.size()) - 1);
}

void ReadAhead::load() {
    // A server without an entry yields empty values, so the object starts with no key and no
    // reads.
    const QCborMap entry = readCache().value(m_server).toMap();
    m_learnedKey = variant::fromCbor(entry.value(QStringLiteral("key")));
    m_serverReadsAhead = entry.value(QStringLiteral("serverReadsAhead")).toBool();
    for (const QCborValue &read : entry.value(QStringLiteral("reads")).toArray()) {
        const QVariant inputs = variant::fromCbor(read);
        if (inputs.typeId() == QMetaType::QVariantList && m_learned.size() < MostReads)
            m_learned.push_back(inputs.toList());
    }
}

void ReadAhead::save() const {
    // Reads the file again before writing, so entries saved for other servers since this object
    // was loaded are kept.
    QCborMap cache = readCache();
    QCborArray reads;
    for (const QVariantList &inputs : m_learned)
        reads.append(variant::toCbor(inputs));
    QCborMap entry;
    entry.insert(QStringLiteral("key"), variant::toCbor(m_learnedKey));
    entry.insert(QStringLiteral("reads"), reads);
    entry.insert(QStringLiteral("serverReadsAhead"), m_serverReadsAhead);
    // The server's own entry goes first so that it does not count against the limit. The loop then
    // leaves at most 31 others, and the insert brings the total to no more than 32.
    cache.remove(m_server);
    while (cache.size() >= MostServers)
        cache.remove(cache.begin().key());
    cache.insert(m_server, entry);
    QDir().mkpath(QFileInfo(cacheFile()).path());
    QSaveFile file(cacheFile());
    // Only a cache: a failure to write it costs the next start its read-ahead and nothing else.
    if (file.open(QIODevice::WriteOnly)) {
        // Set before the content is written, because the entries hold sign-on data and request
        // inputs that only the owner should read.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(cache.toCborValue().toCbor());
        file.commit();
    }
}

void ReadAhead::readAhead(const QVariant &serverAnswer) {
    if (m_server.isEmpty())
        return;
    const bool serverReadsAhead = !serverAnswer.toList().isEmpty();
    // Compared before the flag is overwritten. The change is kept until succeeded handles the
    // company choice and can save it.
    m_serverChanged = serverReadsAhead != m_serverReadsAhead;
    m_serverReadsAhead = serverReadsAhead;
    // Items of another shape are skipped; their reads are then requested like others the server
    // did not answer.
    for (const QVariant &item : serverAnswer.toList()) {
        const QVariantList read = item.toList();
        if (read.size() == 3 && read.at(0).typeId() == QMetaType::QVariantList &&
            read.at(2).typeId() == QMetaType::QVariantList)
            m_ready.push_back({read.at(0).toList(), read.at(2).toList(), read.at(1)});
    }
}

bool ReadAhead::answer(const QString &method, QVariantList &arguments, QVariant &result) {
    if (m_server.isEmpty())
        return false;
    if (method != GetRecords) {
        // The call may change what the reads would return, so the answers are dropped before it
        // runs, whether or not it succeeds.
        m_ready.clear();
        return false;
    }
    const auto found =
        std::find_if(m_ready.begin(), m_ready.end(), [&](const Read &read) { return read.inputs == arguments; });
    if (found == m_ready.end())
        return false;
    arguments = found->outputs;
    result = found->result;
    // Each answer serves one request, so repeating the same read goes to the server unless a
    // second answer to it is waiting.
    m_ready.erase(found);
    return true;
}

void ReadAhead::succeeded(automation::Dispatch *object, const QString &method, const QVariantList &inputs) {
    if (m_server.isEmpty())
        return;
    if (method == ProgramLogin) {
        // The reads depend on who signs on where, not on the credential (never kept) nor on the
        // workstation's address.
        m_signOn = withoutCredential(inputs.value(0).toList());
        // Recording waits for a company choice, since the key is incomplete without one.
        m_recordingOn = false;
        return;
    }
    if (method == AsignaEmpresa) {
        m_key = QVariantList{m_signOn, inputs};
        m_recording.clear();
        m_recordingOn = !m_signOn.isEmpty();
        // The exchange comes first in the condition, so the flag is cleared even when the keys
        // differ. In that case the new state is written with the next reads learned.
        if (std::exchange(m_serverChanged, false) && m_key == m_learnedKey)
            save();
        if (!object || !m_recordingOn || m_key != m_learnedKey || m_learned.empty())
            return;
        // If A, B and C were learned and the server has already answered B, only A and C are sent.
        std::vector<automation::Dispatch::Call> calls;
        for (const QVariantList &read : m_learned) {
            const bool readByServer =
                std::any_of(m_ready.begin(), m_ready.end(), [&](const Read &ready) { return ready.inputs == read; });
            if (!readByServer)
                calls.push_back({GetRecords, read, {}, {}});
        }
        if (calls.empty())
            return;
        // The calls' arguments hold the outputs after invokeTogether, so the requests are copied
        // beforehand to match them against the window's reads later.
        std::vector<QVariantList> requests;
        for (const automation::Dispatch::Call &call : calls)
            requests.push_back(call.arguments);
        object->invokeTogether(calls);
        // A failed read is left out, so the window's own request for it goes to the server and
        // meets any error there.
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (!calls[i].error)
                m_ready.push_back({requests[i], calls[i].arguments, calls[i].result});
        return;
    }
    if (method != GetRecords || !m_recordingOn) {
        // The start ended having made fewer reads than learned: the rest are no longer made.
        if (m_recordingOn && m_key == m_learnedKey && m_recording.size() < m_learned.size()) {
            // If A, B and C were learned but the window makes another call after A and B, the list
            // shrinks to A and B.
            m_learned = m_recording;
            save();
        }
        m_recordingOn = false;
        return;
    }
    m_recording.push_back(inputs);
    // The eighth read is still recorded and ends the recording; later reads leave the list
    // unchanged.
    m_recordingOn = m_recording.size() < MostReads;
    // Nothing is written while the recording repeats the start of the learned list. With A, B and
    // C learned, reading A and then D replaces the list with A and D, while a fourth read after C
    // extends it. The size test must precede std::equal, which would otherwise run past the end of
    // m_learned.
    if (m_key != m_learnedKey || m_recording.size() > m_learned.size() ||
        !std::equal(m_recording.begin(), m_recording.end(), m_learned.begin())) {
        m_learned = m_recording;
        m_learnedKey = m_key;
        save();
    }
}
