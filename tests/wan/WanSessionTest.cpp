// What a workstation sends over the link, counted where it arrives: the daemon's request log. The
// counts are those of the window's own sign-on and of the dataset calls that follow it.

#include "WanFixture.h"
#include "support/wan/WanWorkstation.h"

#include "data/USClientDataSet.h"
#include "controls/ZsCmCod.h"
#include "module/ZVaZeduvApi.h"
#include "platform/Application.h"
#include "support/TestEnvironment.h"
#include "transfer/UVaZeduv.h"

#include <QWidget>

#include <dlfcn.h>

#include <iostream>

namespace quenza::test {
namespace {

class WanSessionTest : public WanFixture {};

// The traffic of the one session that started after the `before` sessions.
WanAppServer::Traffic newSession(const QMap<int, WanAppServer::Traffic> &traffic, const QList<int> &before) {
    WanAppServer::Traffic found;
    for (auto session = traffic.cbegin(); session != traffic.cend(); ++session)
        if (!before.contains(session.key())) {
            found.calls += session.value().calls;
            found.ports += session.value().ports;
        }
    return found;
}

TEST_F(WanSessionTest, TheWindowSignsOnWithFewRoundTripsAndADatasetOpenAndAPostTakeOneEach) {
    makeNetwork(1);
    if (IsSkipped() || HasFatalFailure())
        return;
    const InHost workstation(*network, 0);

    void *library =
        dlopen(builtLibrary(QStringLiteral("libZVaZeduv.so")).toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto load = reinterpret_cast<decltype(&ZOpLoadDllW)>(dlsym(library, "ZOpLoadDllW"));
    const auto unload = reinterpret_cast<decltype(&ZOpUnLoadDll)>(dlsym(library, "ZOpUnLoadDll"));
    ASSERT_TRUE(load && unload);
    QWidget host;
    host.show();
    const std::u16string address = server->address().toStdU16String();
    const ZVaZeduvHandle handle = load(host.winId(), u"DCOM", u"PRUEBA", address.c_str(), u"ANA", u"clave-ana", u"1CSS",
                                       u"", u"7.2.1;12/03/2014 10:15:00");
    auto *window = qobject_cast<TFrmVaZeduv *>(QWidget::find(WId(handle)));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(shownErrors().isEmpty()) << shownErrors().value(0).message.toStdString();
    EXPECT_EQ(window->cmbEmpresa->count(), 2);
    EXPECT_EQ(Application::instance().tag(), 1);

    const WanAppServer::Traffic signOnTraffic = newSession(server->trafficBySession(), {});
    const QStringList &signOn = signOnTraffic.calls;
    std::cout << "sign-on to the window: " << signOn.size() << " requests on " << signOnTraffic.connections()
              << " connections: " << signOn.join(QLatin1Char(' ')).toStdString() << std::endl;
    EXPECT_TRUE(signOn.startsWith(QStringLiteral("activate"))) << signOn.join(QLatin1Char(' ')).toStdString();
    EXPECT_LE(signOn.size(), 4) << signOn.join(QLatin1Char(' ')).toStdString();
    unload();
    dlclose(library);

    // A workstation's own connection: its sign-on, then one open and one posted record.
    const QList<int> before = server->trafficBySession().keys();
    WanWorkstation station(server->address(), QStringLiteral("FrmCuenta"));
    station.signOn();
    const qsizetype afterSignOn = newSession(server->trafficBySession(), before).calls.size();
    station.openNotes();
    const qsizetype afterOpen = newSession(server->trafficBySession(), before).calls.size();
    station.appendNotes(1, 1); // AutoApply: the post applies at once
    const QStringList calls = newSession(server->trafficBySession(), before).calls;
    EXPECT_EQ(afterOpen - afterSignOn, 1) << calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(calls.size() - afterOpen, 1) << calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(calls.last(), QStringLiteral("AS_ApplyUpdates"));
    EXPECT_EQ(station.notes().changeCount(), 0);
    EXPECT_EQ(station.storedNotes(), QList<int>{1});
}

} // namespace
} // namespace quenza::test
