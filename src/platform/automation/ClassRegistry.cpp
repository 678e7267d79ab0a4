/*
 * Keeps the registered classes as a list in memory, read from an INI file, and answers lookups
 * from that list alone. Changes go the other way round: they are made in the file first, and the
 * list is then rebuilt from it. An instance therefore sees what other processes changed only after
 * its own next write or removal. Class ids are brought to one form before they are compared, so
 * braces and letter case in the file or in a query make no difference.
 */
#include "platform/automation/ClassRegistry.h"

#include "platform/Errors.h"
#include "platform/ProfileFile.h"
#include "platform/automation/Dispatch.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace quenza::automation {

namespace {

// Keys of a class section; the profile file reads them regardless of letter case.
const QString ProgIdKey = QStringLiteral("ProgID");
const QString InprocKey = QStringLiteral("InprocServer");
const QString FactoryKey = QStringLiteral("FactorySymbol");
const QString PortKey = QStringLiteral("RemotePort");
const QString TlsKey = QStringLiteral("RemoteTls");

const QString Header = QStringLiteral("; Automation classes: one section per class id, read by every Quenza program.");

// The registry form of a class id, or empty text when the text is no class id.
QString registryForm(const QString &classId) {
    // Braces are optional in the input, and toString() gives lower case, hence the upper-casing
    // below: "0a1b2c3d-..." becomes "{0A1B2C3D-...}".
    const QUuid uuid = QUuid::fromString(classId.trimmed());
    if (uuid.isNull())
        return {};
    return uuid.toString(QUuid::WithBraces).toUpper();
}

bool sameText(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString defaultFactory() {
    return QString::fromLatin1(DefaultFactorySymbol);
}

// The section names in the file that hold the class, whatever way a person wrote its id.
QStringList sectionsOf(const ProfileFile &file, const QString &classId) {
    QStringList found;
    for (const QString &section : file.readSections()) {
        // Expects classId in registry form already. Sections that are no class also give empty
        // text here, so without the first test an invalid id would match all of them and remove()
        // would erase them.
        if (!classId.isEmpty() && registryForm(section) == classId)
            found.append(section);
    }
    return found;
}

} // namespace

QString ClassRegistry::defaultFilePath() {
    // A variable set to empty text counts as unset, here and for the next one.
    const QString explicitPath = qEnvironmentVariable("QUENZA_CLASS_REGISTRY");
    if (!explicitPath.isEmpty())
        return explicitPath;
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/quenza/classes.ini");
}

ClassRegistry ClassRegistry::open() {
    return ClassRegistry(defaultFilePath());
}

ClassRegistry::ClassRegistry(const QString &filePath)
    : m_filePath(filePath) {
    load();
}

std::optional<ClassEntry> ClassRegistry::findByClassId(const QString &classId) const {
    const QString wanted = registryForm(classId);
    for (const ClassEntry &entry : m_entries) {
        if (!wanted.isEmpty() && entry.classId == wanted)
            return entry;
    }
    return std::nullopt;
}

std::optional<ClassEntry> ClassRegistry::findByProgId(const QString &progId) const {
    for (const ClassEntry &entry : m_entries) {
        // A class without a ProgID has empty text here, which an empty query would otherwise
        // match. Of several classes sharing a ProgID, the first in the file wins.
        if (!progId.isEmpty() && sameText(entry.progId, progId))
            return entry;
    }
    return std::nullopt;
}

void ClassRegistry::write(const ClassEntry &entry) {
    const QString classId = registryForm(entry.classId);
    if (classId.isEmpty())
        throw ConversionError(QStringLiteral("Cannot register class \"%1\": it is no class id").arg(entry.classId));
    // The same range load() demands: a port of 70000, once in the file, would make each later
    // reading of the registry fail.
    if (entry.remotePort < 0 || entry.remotePort > 65535)
        throw Error(
            QStringLiteral("Cannot register class %1: port %2 is out of range").arg(classId).arg(entry.remotePort));
    // Checked before anything is written, so a refused entry never leaves half a section behind.
    for (const QString &value : {entry.progId, entry.inprocLibrary, entry.factorySymbol}) {
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
            throw Error(QStringLiteral("Cannot register class %1: \"%2\" holds a line break").arg(classId, value));
    }

    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    ProfileFile file(m_filePath);
    // A hand-written section of the same class is updated in place, keeping its comments.
    const QStringList existing = sectionsOf(file, classId);
    // Where the file repeats a class, this picks the section load() takes its values from; a
    // change to a later one would have no effect.
    const QString section = existing.isEmpty() ? classId : existing.first();
    const auto put = [&](const QString &key, const QString &value) {
        try {
            file.writeString(section, key, value);
        } catch (const Error &error) {
            throw Error(QStringLiteral("Cannot register class %1: ").arg(classId) + error.message());
        }
    };
    if (!QFileInfo::exists(m_filePath)) {
        // QSaveFile puts the file in place only at commit(), so no other process finds a
        // half-written header.
        QSaveFile created(m_filePath);
        if (!created.open(QIODevice::WriteOnly) || created.write(Header.toUtf8() + '\n') < 0 || !created.commit())
            throw Error(
                QStringLiteral("Cannot create the class registry %1: %2").arg(m_filePath, created.errorString()));
    }
    put(ProgIdKey, entry.progId);
    put(InprocKey, entry.inprocLibrary);
    // The default is written out, so the file names the factory even when the caller left it
    // empty.
    put(FactoryKey, entry.factorySymbol.isEmpty() ? defaultFactory() : entry.factorySymbol);
    put(PortKey, QString::number(entry.remotePort));
    put(TlsKey, entry.remoteTls ? QStringLiteral("true") : QStringLiteral("false"));
    load();
}

void ClassRegistry::remove(const QString &classId) {
    ProfileFile file(m_filePath);
    // Repeated sections go as well; if only the first were erased, the next one would bring the
    // class back with its own values.
    for (const QString &section : sectionsOf(file, registryForm(classId)))
        file.eraseSection(section);
    load();
}

void ClassRegistry::load() {
    m_entries.clear();
    const ProfileFile file(m_filePath);
    for (const QString &section : file.readSections()) {
        const QString classId = registryForm(section);
        // The lookup searches the list being filled here, so it finds just the sections already
        // taken.
        if (classId.isEmpty() || findByClassId(classId))
            continue; // not a class section, or a repeated one: the first one counts
        ClassEntry entry;
        entry.classId = classId;
        entry.progId = file.readString(section, ProgIdKey);
        entry.inprocLibrary = file.readString(section, InprocKey);
        entry.factorySymbol = file.readString(section, FactoryKey, defaultFactory());
        // The default above serves a missing key; this serves a key that is there with no value.
        if (entry.factorySymbol.isEmpty())
            entry.factorySymbol = defaultFactory();
        const QString port = file.readString(section, PortKey, QStringLiteral("0"));
        bool ok = false;
        entry.remotePort = port.toInt(&ok);
        // toInt() gives 0 for text that is no number, which alone would pass for "no network
        // server", so ok is tested too. "0" and "65535" pass, "65536" and "http" raise.
        if (!ok || entry.remotePort < 0 || entry.remotePort > 65535)
            throw Error(
                QStringLiteral("Class registry %1, class %2: \"%3\" is no port").arg(m_filePath, classId, port));
        const QString tls = file.readString(section, TlsKey);
        // Other values, such as "yes", and a missing key mean no TLS.
        entry.remoteTls = sameText(tls, QStringLiteral("true")) || tls == QStringLiteral("1");
        m_entries.append(entry);
    }
}

} // namespace quenza::automation
