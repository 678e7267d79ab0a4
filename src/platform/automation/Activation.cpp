/*
 * Turns a class id into a live object: it looks the class up in the registry, then either creates
 * the object in this process or connects to a server through a proxy. The registry file is read
 * anew on each call, so a changed entry counts from the next activation on. Naming a computer,
 * even this one, passes over the in-process library.
 */
#include "platform/automation/Activation.h"

#include "platform/Errors.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/InProcessServer.h"
#include "platform/automation/RemoteProxy.h"

#include <QUuid>

namespace quenza::automation {

namespace {

const QString LocalAddress = QStringLiteral("127.0.0.1");

std::unique_ptr<Dispatch> connect(const ClassEntry &entry, const QString &host, int spareConnections) {
    try {
        // Read inside the try, so an Error raised here also gets the class and host put in front;
        // the argument replaces the spare count these options came with.
        RemoteOptions options = RemoteOptions::fromEnvironment();
        options.spareConnections = spareConnections;
        return std::make_unique<RemoteProxy>(entry.classId, RemoteEndpoint{host, entry.remotePort, entry.remoteTls},
                                             options);
    } catch (const Error &error) {
        throw Error(QStringLiteral("Cannot create an object of class %1 on %2: ").arg(entry.classId, host) +
                    error.message());
    }
}

} // namespace

std::unique_ptr<Dispatch> createObject(const QString &classId, const QString &computerName, int spareConnections) {
    const std::optional<ClassEntry> entry = ClassRegistry::open().findByClassId(classId);
    if (!entry) {
        // An id that parses is shown in the form the entries use, other text as the caller gave
        // it.
        const QUuid uuid = QUuid::fromString(classId.trimmed());
        throw Error(QStringLiteral("Class not registered: ") +
                    (uuid.isNull() ? classId : uuid.toString(QUuid::WithBraces).toUpper()));
    }

    const QString computer = computerName.trimmed();
    if (computer.isEmpty()) {
        if (!entry->inprocLibrary.isEmpty())
            return createInProcessObject(*entry);
        if (entry->remotePort > 0)
            return connect(*entry, LocalAddress, spareConnections);
        throw Error(
            QStringLiteral("Class %1 has neither an in-process library nor a network server").arg(entry->classId));
    }
    if (entry->remotePort <= 0)
        throw Error(QStringLiteral("Class %1 has no network server to reach on %2").arg(entry->classId, computer));
    return connect(*entry, computer, spareConnections);
}

} // namespace quenza::automation
