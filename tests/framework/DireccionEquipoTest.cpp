#include "framework/DireccionEquipo.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace quenza;

namespace {

struct Caso {
    const char *nombre;
    QList<QHostAddress> resueltas;
    QList<QHostAddress> interfaces;
    const char *esperada;
};

// GoogleTest finds this overload by argument type and prints the case name instead of raw bytes.
void PrintTo(const Caso &caso, std::ostream *salida) {
    *salida << caso.nombre;
}

QHostAddress ip(const char *texto) {
    return QHostAddress(QString::fromLatin1(texto));
}

class DireccionEquipoTest : public testing::TestWithParam<Caso> {};

TEST_P(DireccionEquipoTest, EligeLaPrimeraDireccionIPv4Utilizable) {
    const Caso &caso = GetParam();
    QStringList consultados;
    const ResolutorNombres resolutor = [&](const QString &nombre) {
        consultados << nombre;
        return caso.resueltas;
    };
    EXPECT_EQ(direccionEquipo(QStringLiteral("vm"), resolutor, caso.interfaces).toStdString(), caso.esperada);
    EXPECT_EQ(consultados, QStringList{QStringLiteral("vm")});
}

INSTANTIATE_TEST_SUITE_P(
    Casos, DireccionEquipoTest,
    testing::Values(
        Caso{"NombreResuelto", {ip("::1"), ip("10.1.2.3"), ip("10.9.9.9")}, {ip("192.168.0.7")}, "10.1.2.3"},
        // A resolver that knows no host name: the interfaces decide, loopback and IPv6 skipped.
        Caso{"NombreDesconocido", {}, {ip("127.0.0.1"), ip("fe80::1"), ip("192.168.0.7"), ip("172.16.0.1")},
             "192.168.0.7"},
        Caso{"SoloIPv6Resuelto", {ip("2001:db8::5")}, {ip("127.0.0.1"), ip("10.0.0.2")}, "10.0.0.2"},
        Caso{"SinInterfacesUtilizables", {}, {ip("127.0.0.1"), ip("::1")}, "127.0.0.1"},
        Caso{"NadaEnAbsoluto", {}, {}, "127.0.0.1"}),
    [](const testing::TestParamInfo<Caso> &caso) { return std::string(caso.param.nombre); });

} // namespace
