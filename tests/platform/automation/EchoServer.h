#pragma once

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/DispatchServer.h"
#include "platform/automation/InProcessServer.h"
#include "support/TestEnvironment.h"

#include <memory>

namespace quenza::test {

// The class served by the echo server library (EchoServerLibrary.cpp).
inline const QString EchoClassId = QStringLiteral("{6F1D2C3B-4A5E-4F60-8172-93A4B5C6D7E8}");
inline const QString EchoProgId = QStringLiteral("Quenza.EchoTest");

inline automation::ClassEntry echoEntry() {
    automation::ClassEntry entry;
    entry.classId = EchoClassId;
    entry.progId = EchoProgId;
    entry.inprocLibrary = builtLibrary(QStringLiteral("libquenza_echo_server.so"));
    return entry;
}

// A DispatchServer on a free loopback port serving the echo class from its library.
inline std::unique_ptr<automation::DispatchServer> startEchoServer(automation::DispatchServer::Options options = {}) {
    auto server = std::make_unique<automation::DispatchServer>(
        [](const QString &classId, const QString &) -> std::unique_ptr<automation::Dispatch> {
            automation::ClassEntry entry = echoEntry();
            if (classId.compare(entry.classId, Qt::CaseInsensitive) != 0)
                return nullptr;
            return automation::createInProcessObject(entry);
        },
        std::move(options));
    server->start();
    return server;
}

} // namespace quenza::test
