/*
 * Holds the settings that name a server object, and opens or closes the session with it. Outside
 * loading, a change of the server's names, GUIDs or computer closes the session before the new
 * value is stored, so a session does not outlive the settings it was made from. Opening and
 * closing both go through setConnected, and m_appServer is the one record of which state holds.
 * Datasets enter through appServer(), which opens on demand, whereas AppServer() raises an error
 * on a closed connection.
 */
#include "data/USDCOMConnection.h"

#include "data/ResumableSession.h"

#include "platform/Errors.h"
#include "platform/automation/Activation.h"
#include "platform/automation/ClassRegistry.h"

using namespace quenza;

namespace {

// QUuid writes its hex digits in lower case, hence the conversion for the registry form.
QString registryForm(const QUuid &id) {
    return id.toString(QUuid::WithBraces).toUpper();
}

} // namespace

SDCOMConnection::SDCOMConnection(QObject *parent)
    : QObject(parent) {}

SDCOMConnection::~SDCOMConnection() = default;

void SDCOMConnection::setServerGUID(const QString &classId) {
    if (classId == m_serverGuid)
        return;
    if (!m_loading)
        Close();
    m_serverGuid = classId;
}

void SDCOMConnection::setServerName(const QString &progId) {
    if (progId == m_serverName)
        return;
    if (!m_loading) {
        Close();
        // Skipped while loading, so a GUID stored together with the name is not replaced by the
        // one registered on this machine.
        if (const auto entry = automation::ClassRegistry::open().findByProgId(progId))
            m_serverGuid = entry->classId;
    }
    m_serverName = progId;
}

void SDCOMConnection::setComputerName(const QString &name) {
    if (name == m_computerName)
        return;
    if (!m_loading)
        Close();
    m_computerName = name;
}

QString SDCOMConnection::ServerGUIDNet() const {
    const auto id = m_serverGuidNet;
    // The last eight bytes are not looked at, so {00000000-0000-0000-C000-000000000046} also reads
    // as empty text.
    if (id.data1 == 0 && id.data2 == 0 && id.data3 == 0)
        return {};
    return registryForm(id);
}

void SDCOMConnection::setServerGUIDNet(const QString &classId) {
    if (!m_loading)
        Close();
    if (classId.isEmpty()) {
        m_serverGuidNet = QUuid();
        return;
    }
    const QUuid parsed = QUuid::fromString(classId);
    // fromString returns a null QUuid for ill-formed text and for the all-zero GUID alike.
    // Comparing the text itself tells them apart and lets the zero GUID through, with or without
    // braces.
    const bool zeroGuid = QString(classId).remove(QLatin1Char('{')).remove(QLatin1Char('}')).trimmed() ==
                          QStringLiteral("00000000-0000-0000-0000-000000000000");
    if (parsed.isNull() && !zeroGuid)
        throw ConversionError(QStringLiteral("'%1' is not a valid GUID value").arg(classId));
    m_serverGuidNet = parsed;
    if (const auto entry = automation::ClassRegistry::open().findByClassId(registryForm(parsed)))
        m_serverNameNet = entry->progId;
}

void SDCOMConnection::setServerNameNet(const QString &progId) {
    if (progId == m_serverNameNet)
        return;
    if (!m_loading) {
        Close();
        const auto entry = automation::ClassRegistry::open().findByProgId(progId);
        m_serverGuidNet = entry ? QUuid::fromString(entry->classId) : QUuid();
    }
    m_serverNameNet = progId;
}

QString SDCOMConnection::failureMessage(const QString &reason) const {
    const QChar cr(13);
    QString text =
        QStringLiteral("SDCOM ") + objectName() + QStringLiteral(". Non successful connection Server!") + cr + cr;
    if (m_computerName.trimmed().isEmpty())
        text += QStringLiteral("ComputerName: LocalMachine");
    else
        text += QStringLiteral("ComputerName: ") + m_computerName;
    text += cr + QStringLiteral("Server Name: ") + m_serverName + cr + cr;
    text += QStringLiteral("Error message:") + cr + reason;
    return text;
}

void SDCOMConnection::setConnected(bool connected) {
    // Closing a closed connection ends here without a signal, so the setters can call Close()
    // without asking first.
    if (connected == Connected())
        return;
    if (!connected) {
        m_appServer.reset();
        Q_EMIT connectedChanged(false);
        return;
    }
    try {
        // The lambda holds its own copies of the class id and computer name, so a later call does
        // not depend on this object's fields.
        m_appServer = std::make_unique<ResumableSession>(
            [classId = m_serverGuid, computer = m_computerName](int spareConnections) {
                return automation::createObject(classId, computer, spareConnections);
            },
            readAheadServer(), !m_computerName.trimmed().isEmpty());
    } catch (const Error &error) {
        m_appServer.reset();
        throw Error(failureMessage(error.message()));
    }
    Q_EMIT connectedChanged(true);
}

QString SDCOMConnection::readAheadServer() const {
    // Over the network only (on this machine a round trip costs nothing), unless turned off.
    if (m_computerName.trimmed().isEmpty() || qEnvironmentVariable("QUENZA_READ_AHEAD") == QLatin1String("0"))
        return {};
    // Computer " srv1 " with class id "{A}" gives "srv1/{A}", so two servers on one computer stay
    // apart.
    return m_computerName.trimmed() + QLatin1Char('/') + m_serverGuid;
}

automation::Dispatch &SDCOMConnection::AppServer() const {
    if (!m_appServer)
        throw Error(QStringLiteral("SDCOM %1: the connection to the server is closed").arg(objectName()));
    return *m_appServer;
}

automation::Dispatch &SDCOMConnection::appServer() {
    Open();
    return *m_appServer;
}
