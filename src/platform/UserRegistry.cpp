/*
 * Keeps keys and typed values as sections and entries of a profile file, reached through a new
 * ProfileFile in each operation; the object itself holds only the store's path and the current
 * key. openKey() has to select a key before values are used, because value reads, writes and
 * deletions obtain it from openedKey(), which raises when there is none. Values are stored as text
 * behind a type prefix that the write methods add and the read methods check and strip. Creating a
 * key or writing a value first runs prepareStore(), so that the folder and file exist by then.
 */
#include "platform/UserRegistry.h"

#include "platform/Errors.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace quenza {

namespace {

const QString textType = QStringLiteral("sz:");
const QString integerType = QStringLiteral("dword:");
const QString defaultValueName = QStringLiteral("@");

// "\Software//Quenza\" → "Software\Quenza"
QString normalizedKey(const QString &key) {
    QString unified = key;
    unified.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Dropping empty parts removes leading, trailing and doubled separators; a key made only of
    // separators becomes empty, which the callers treat as having no name.
    return unified.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

QString storedName(const QString &name) {
    return name.isEmpty() ? defaultValueName : name;
}

// The separator belongs to the compared prefix, so "Software\Quenza2" does not count as below
// "Software\Quenza", while "software\quenza\Nomina" does.
bool isAtOrBelow(const QString &section, const QString &key) {
    return section.compare(key, Qt::CaseInsensitive) == 0 ||
           section.startsWith(key + QLatin1Char('\\'), Qt::CaseInsensitive);
}

} // namespace

UserRegistry::UserRegistry()
    : UserRegistry(defaultStorePath()) {}

UserRegistry::UserRegistry(QString storePath)
    : m_storePath(std::move(storePath)) {}

QString UserRegistry::defaultStorePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quenza/registry.ini");
}

bool UserRegistry::keyExists(const QString &key) const {
    const QString wanted = normalizedKey(key);
    if (wanted.isEmpty())
        return false;
    const QStringList sections = ProfileFile(m_storePath).readSections();
    // A key exists even without a section of its own: a lone section "Software\Quenza\Nomina"
    // makes "Software" and "Software\Quenza" exist too.
    return std::any_of(sections.cbegin(), sections.cend(),
                       [&](const QString &section) { return isAtOrBelow(normalizedKey(section), wanted); });
}

bool UserRegistry::openKey(const QString &key, bool canCreate) {
    // Cleared before anything can fail, so that neither a false return nor an exception leaves the
    // previous key current and open to later writes.
    m_currentKey.clear();
    const QString wanted = normalizedKey(key);
    if (wanted.isEmpty())
        throw Error(QStringLiteral("Cannot open a registry key without a name"));
    if (!keyExists(wanted)) {
        if (!canCreate)
            return false;
        prepareStore();
        ProfileFile(m_storePath).addSection(wanted);
    }
    m_currentKey = wanted;
    return true;
}

bool UserRegistry::deleteKey(const QString &key) {
    const QString wanted = normalizedKey(key);
    if (wanted.isEmpty())
        return false;
    ProfileFile store(m_storePath);
    bool deleted = false;
    for (const QString &section : store.readSections()) {
        if (isAtOrBelow(normalizedKey(section), wanted)) {
            // Erased under the name as the file spells it; the normalized form serves only for the
            // comparison.
            store.eraseSection(section);
            deleted = true;
        }
    }
    // The current key may be the deleted one or lie below it. Without this, a later write would
    // still go to the removed key.
    if (deleted && isAtOrBelow(m_currentKey, wanted))
        m_currentKey.clear();
    return deleted;
}

bool UserRegistry::valueExists(const QString &name) const {
    return rawValue(name).has_value();
}

QString UserRegistry::readString(const QString &name) const {
    const std::optional<QString> raw = rawValue(name);
    if (!raw)
        return {};
    if (!raw->startsWith(textType))
        throw Error(QStringLiteral("The registry value %1\\%2 is not a text").arg(m_currentKey, name));
    return raw->mid(textType.size());
}

std::optional<qint32> UserRegistry::readInteger(const QString &name) const {
    const std::optional<QString> raw = rawValue(name);
    if (!raw)
        return std::nullopt;
    bool ok = false;
    // `ok` stays false when the prefix is missing, so a wrong type and a bad number raise the same
    // error: "dword:12" gives 12, while "sz:12" and "dword:3000000000", too large for 32 bits,
    // raise.
    const qint32 value = raw->startsWith(integerType) ? raw->mid(integerType.size()).toInt(&ok) : 0;
    if (!ok)
        throw Error(QStringLiteral("The registry value %1\\%2 is not an integer").arg(m_currentKey, name));
    return value;
}

void UserRegistry::writeString(const QString &name, const QString &value) {
    writeRaw(name, textType + value);
}

void UserRegistry::writeInteger(const QString &name, qint32 value) {
    writeRaw(name, integerType + QString::number(value));
}

bool UserRegistry::deleteValue(const QString &name) {
    // This look-up also raises when no key is open, so false means only that the open key lacks
    // the value.
    if (!valueExists(name))
        return false;
    ProfileFile(m_storePath).deleteKey(openedKey(), storedName(name));
    return true;
}

const QString &UserRegistry::openedKey() const {
    if (m_currentKey.isEmpty())
        throw Error(QStringLiteral("No registry key is open in %1").arg(m_storePath));
    return m_currentKey;
}

std::optional<QString> UserRegistry::rawValue(const QString &name) const {
    const ProfileFile store(m_storePath);
    const QString &key = openedKey();
    if (!store.valueExists(key, storedName(name)))
        return std::nullopt;
    return store.readString(key, storedName(name));
}

void UserRegistry::writeRaw(const QString &name, const QString &raw) {
    // Fetched before prepareStore(), so that a write with no open key raises without creating a
    // folder or file.
    const QString &key = openedKey();
    prepareStore();
    try {
        ProfileFile(m_storePath).writeString(key, storedName(name), raw);
    } catch (const Error &error) {
        throw Error(QStringLiteral("Cannot write the registry value %1\\%2: %3").arg(key, name, error.message()));
    }
}

void UserRegistry::prepareStore() {
    const QString folder = QFileInfo(m_storePath).absolutePath();
    const auto privateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Missing parents are created with default permissions; only the last folder, which holds the
    // store, is made private. A folder that already exists keeps its mode.
    if (!QFileInfo::exists(folder) &&
        !(QDir().mkpath(QFileInfo(folder).absolutePath()) && QDir().mkdir(folder, privateFolder)))
        throw Error(QStringLiteral("Cannot create the registry folder %1").arg(folder));
    // Created empty and private first, so the replacing writes keep the mode from the start.
    QFile store(m_storePath);
    // exists() has to be tested first: opening with WriteOnly truncates, which would wipe the
    // values of an existing store.
    if (!store.exists() && !store.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Error(QStringLiteral("Cannot create the registry file %1: %2").arg(m_storePath, store.errorString()));
}

} // namespace quenza
