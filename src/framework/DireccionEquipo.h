#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

namespace quenza {

// Looks up the addresses a host name resolves to; empty when it resolves to none.
using ResolutorNombres = std::function<QList<QHostAddress>(const QString &nombre)>;

// The IPv4 address the sign-on reports for this machine: the first one its host name resolves to,
// else the first non-loopback IPv4 address of its interfaces, else 127.0.0.1. It only identifies the
// workstation in the server's records, so a host name missing from /etc/hosts (common in containers
// and minimal installs) must not stop the sign-on.
QString direccionEquipo(const QString &nombreEquipo, const ResolutorNombres &resolutor,
                        const QList<QHostAddress> &direccionesInterfaces);

// The same with the system's resolver and interfaces, for this machine's host name.
QString direccionEquipo();

} // namespace quenza
