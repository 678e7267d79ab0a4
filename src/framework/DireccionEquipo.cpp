/*
 * Picks one IPv4 address to stand for this machine, trying name resolution, then the network
 * interfaces, then the loopback address, so the result is never empty.
 */
#include "framework/DireccionEquipo.h"

#include <QHostInfo>
#include <QNetworkInterface>

namespace quenza {

namespace {

bool esIPv4(const QHostAddress &direccion) {
    return direccion.protocol() == QAbstractSocket::IPv4Protocol;
}

} // namespace

QString direccionEquipo(const QString &nombreEquipo, const ResolutorNombres &resolutor,
                        const QList<QHostAddress> &direccionesInterfaces) {
    for (const QHostAddress &direccion : resolutor(nombreEquipo))
        if (esIPv4(direccion))
            return direccion.toString();
    for (const QHostAddress &direccion : direccionesInterfaces)
        if (esIPv4(direccion) && !direccion.isLoopback())
            return direccion.toString();
    return QHostAddress(QHostAddress::LocalHost).toString();
}

QString direccionEquipo() {
    return direccionEquipo(
        QHostInfo::localHostName().left(64),
        [](const QString &nombre) { return QHostInfo::fromName(nombre).addresses(); },
        QNetworkInterface::allAddresses());
}

} // namespace quenza
