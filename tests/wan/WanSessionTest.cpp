// What a workstation sends over the link, counted where it arrives: the daemon's request log. The
// counts are those of the window's own start and of the dataset calls that follow it.

#include "WanFixture.h"

#include "controls/ZsCmCod.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "appserver/Database.h"
#include "platform/Errors.h"
#include "module/ZVaZeduvApi.h"
#include "platform/Application.h"
#include "support/TestEnvironment.h"
#include "support/wan/WanWorkstation.h"
#include "transfer/UVaZeduv.h"

#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QWidget>

#include <dlfcn.h>

#include <future>
#include <iostream>
#include <thread>

namespace quenza::test {
namespace {

// The traffic of the sessions that started after the `before` ones.
WanAppServer::Traffic newSessions(const QMap<int, WanAppServer::Traffic> &traffic, const QList<int> &before) {
    WanAppServer::Traffic found;
    for (auto session = traffic.cbegin(); session != traffic.cend(); ++session)
        if (!before.contains(session.key())) {
            found.calls += session.value().calls;
            found.ports += session.value().ports;
        }
    return found;
}

QString described(const WanAppServer::Traffic &traffic) {
    QStringList parts;
    for (qsizetype i = 0; i < traffic.calls.size(); ++i)
        parts.append(traffic.calls.at(i) + QLatin1Char('@') + QString::number(traffic.ports.value(i)));
    return parts.join(QLatin1Char(' '));
}

class WanSessionTest : public WanFixture {
protected:
    // Loads the module's window through its entry point as the host does, signed on as ANA over
    // the network route to the server host; returns the requests it made until it was signed on.
    WanAppServer::Traffic startSignedOnWindow() {
        const QList<int> before = server->trafficBySession().keys();
        void *library =
            dlopen(builtLibrary(QStringLiteral("libZVaZeduv.so")).toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library, nullptr) << dlerror();
        if (!library)
            return {};
        const auto load = reinterpret_cast<decltype(&ZOpLoadDllW)>(dlsym(library, "ZOpLoadDllW"));
        const auto unload = reinterpret_cast<decltype(&ZOpUnLoadDll)>(dlsym(library, "ZOpUnLoadDll"));
        QWidget host;
        host.show();
        const std::u16string address = server->address().toStdU16String();
        const ZVaZeduvHandle handle = load(host.winId(), u"DCOM", u"PRUEBA", address.c_str(), u"ANA", u"clave-ana",
                                           u"1CSS", u"", u"7.2.1;12/03/2014 10:15:00");
        const WanAppServer::Traffic traffic = newSessions(server->trafficBySession(), before);
        auto *window = qobject_cast<TFrmVaZeduv *>(QWidget::find(WId(handle)));
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(shownErrors().isEmpty()) << shownErrors().value(0).message.toStdString();
        if (window) {
            EXPECT_EQ(window->cmbEmpresa->count(), 2);
            EXPECT_EQ(Application::instance().tag(), 1);
        }
        unload();
        dlclose(library);
        return traffic;
    }
};

// Round trips of a start, counted at the daemon: its requests, which go out one after another, and
// the set-up of each connection they use in turn (TCP, then the TLS 1.3 handshake: one each).
qsizetype roundTrips(const WanAppServer::Traffic &traffic) {
    return traffic.calls.size() + 2 * traffic.connections();
}

// Forgets what this workstation learned about the window's reads, as on a workstation that never
// started the window.
void forgetLearnedReads() {
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                  QStringLiteral("/quenza/read-ahead.cbor"));
}

TEST_F(WanSessionTest, TheWindowStartsInFewRoundTripsAndADatasetOpenAndAPostTakeOneEach) {
    makeNetwork(1);
    if (IsSkipped() || HasFatalFailure())
        return;
    const InHost workstation(*network, 0);
    forgetLearnedReads();

    // The activation, then the sign-on with the company choice in one request. The server has not
    // seen the window start yet: its reads follow one by one, and the server learns them.
    const QStringList signOn{QStringLiteral("activate"), QStringLiteral("ProgramLogin+AsignaEmpresa")};
    const WanAppServer::Traffic learning = startSignedOnWindow();
    std::cout << "first start on the server: " << described(learning).toStdString() << std::endl;
    EXPECT_EQ(learning.calls.mid(0, 2), signOn);
    EXPECT_GT(learning.calls.size(), 2) << "the window read nothing after its company choice";
    EXPECT_EQ(learning.connections(), 1) << "every call of a start shares one connection";

    // A workstation's first start, once the server knows the window: the company choice comes back
    // with every read the window makes next, so nothing else goes out.
    forgetLearnedReads();
    const WanAppServer::Traffic first = startSignedOnWindow();
    std::cout << "first start of a workstation: " << described(first).toStdString() << std::endl;
    EXPECT_EQ(first.calls, signOn) << described(first).toStdString();
    EXPECT_EQ(first.connections(), 1);
    EXPECT_LE(roundTrips(first), 4);

    // The server keeps what it learned across a restart of its host: a workstation's first start
    // after it is just as short.
    server->kill();
    server->start();
    forgetLearnedReads();
    const WanAppServer::Traffic afterRestart = startSignedOnWindow();
    std::cout << "first start after a server restart: " << described(afterRestart).toStdString() << std::endl;
    EXPECT_EQ(afterRestart.calls, signOn) << described(afterRestart).toStdString();
    EXPECT_LE(roundTrips(afterRestart), 4);

    // Later starts, with what the workstation learned itself, are no longer.
    const WanAppServer::Traffic later = startSignedOnWindow();
    std::cout << "later start: " << described(later).toStdString() << std::endl;
    EXPECT_EQ(later.calls, signOn) << described(later).toStdString();
    EXPECT_LE(roundTrips(later), 4);

    // A workstation's own connection: its sign-on, then one open and one posted record.
    const QList<int> before = server->trafficBySession().keys();
    WanWorkstation station(server->address(), QStringLiteral("FrmCuenta"));
    station.signOn();
    const qsizetype afterSignOn = newSessions(server->trafficBySession(), before).calls.size();
    station.openNotes();
    const qsizetype afterOpen = newSessions(server->trafficBySession(), before).calls.size();
    station.appendNotes(1, 1); // AutoApply: the post applies at once
    const QStringList calls = newSessions(server->trafficBySession(), before).calls;
    EXPECT_EQ(afterOpen - afterSignOn, 1) << calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(calls.size() - afterOpen, 1) << calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(calls.value(calls.size() - 1), QStringLiteral("AS_ApplyUpdates"));
    EXPECT_EQ(station.notes().changeCount(), 0);
    EXPECT_EQ(station.storedNotes(), QList<int>{1});
}

// A workstation signed on with a one-time ticket, as the host signs the module on, carries on by
// itself each time the server host restarts: the session signs on again with the renewal ticket
// the server gave it, stored on the server's database, and the next restart takes the next one.
TEST_F(WanSessionTest, ASessionSignedOnWithAOneTimeTicketCarriesOnAfterServerRestarts) {
    makeNetwork(1);
    if (IsSkipped() || HasFatalFailure())
        return;
    const InHost workstation(*network, 0);
    QString ticket;
    {
        WanWorkstation host(server->address(), QStringLiteral("FrmHost"));
        host.connection().Open();
        QVariantList request{WanAppServer::Profile, QStringLiteral("ANA"), QStringLiteral("clave-ana")};
        ticket = host.connection().AppServer().invoke(QStringLiteral("EmitirTicket"), request).toString();
    }
    WanWorkstation station(server->address(), QStringLiteral("FrmTiquete"));
    station.signOn(ticket);
    station.openNotes();
    station.appendNotes(1, 1); // AutoApply: the post applies at once
    for (int restart = 1; restart <= 2; ++restart) {
        server->kill();
        server->start();
        EXPECT_NO_THROW(station.appendNotes(restart + 1, 1)) << "after restart " << restart;
        EXPECT_EQ(station.resumptions(), restart);
    }
    EXPECT_EQ(station.notes().changeCount(), 0);
    EXPECT_EQ(station.storedNotes(), (QList<int>{1, 2, 3}));
}

// The daemon stores an apply while the link is down, so its answer never comes back. Applying the
// same changes again once the link returns gets the stored answer: nothing is stored twice,
// nothing is refused as a duplicate, and the dataset ends with its changes applied.
TEST_F(WanSessionTest, AnApplyStoredWhoseAnswerWasLostIsNotAppliedTwice) {
    makeNetwork(1);
    if (IsSkipped() || HasFatalFailure())
        return;
    constexpr int Notes = 20;
    // Holding the notes table keeps the apply waiting inside its transaction until the link is cut.
    const auto holder = server->openDatabase();
    holder->execute(QStringLiteral("BEGIN"));
    holder->execute(QStringLiteral("LOCK TABLE GN_NOTAS IN SHARE ROW EXCLUSIVE MODE"));

    std::promise<void> mended;
    std::promise<void> applyFailed;
    auto applyFailure = applyFailed.get_future();
    struct Seen {
        QString firstError;
        int refusedOnReplay = -1;
        int pendingAfterReplay = -1;
        QList<int> stored;
        QString error;
    } seen;
    std::thread workstation([&, mendedLink = mended.get_future()]() mutable {
        try {
            const InHost inside(*network, 0);
            WanWorkstation station(server->address(), QStringLiteral("FrmRepite"));
            station.signOn();
            station.openNotes();
            station.notes().AutoApply = false;
            station.appendNotes(1, Notes);
            try {
                station.notes().applyUpdates(-1);
            } catch (const Error &error) {
                seen.firstError = error.message();
            }
            applyFailed.set_value();
            if (mendedLink.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
                return;
            // A refusal is counted and its change skipped, where the window would ask the user.
            int refusals = 0;
            station.notes().setReconcileHandler([&](dataset::ClientDataSet &, dataset::UpdateErrorInfo &,
                                                    dataset::UpdateKind, dataset::ReconcileAction &action) {
                ++refusals;
                action = dataset::ReconcileAction::Skip;
            });
            station.notes().applyUpdates(-1);
            seen.refusedOnReplay = refusals;
            seen.pendingAfterReplay = station.notes().changeCount();
            seen.stored = station.storedNotes();
        } catch (const std::exception &error) {
            seen.error = messageOf(error);
        }
    });

    const auto database = server->openDatabase();
    const auto count = [&](const QString &sql) {
        QSqlQuery query = database->run(sql);
        return query.next() ? query.value(0).toInt() : -1;
    };
    EXPECT_TRUE(waitFor([&] {
        return count(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'")) > 0;
    })) << "the apply never reached the database";
    network->cut(0);
    holder->execute(QStringLiteral("ROLLBACK"));
    // The daemon stores the apply while the link is down.
    EXPECT_TRUE(waitFor([&] {
        return count(QStringLiteral("SELECT count(*) FROM GN_NOTAS WHERE FOR_NOTA = 'FrmRepite'")) == Notes;
    })) << "the apply was not stored";
    EXPECT_EQ(applyFailure.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    network->mend(0);
    mended.set_value();
    workstation.join();

    EXPECT_TRUE(seen.error.isEmpty()) << seen.error.toStdString();
    EXPECT_TRUE(seen.firstError.contains(QStringLiteral("Se perdió la comunicación"))) << seen.firstError.toStdString();
    EXPECT_EQ(seen.refusedOnReplay, 0) << "the changes sent again were refused";
    EXPECT_EQ(seen.pendingAfterReplay, 0);
    QList<int> expected;
    for (int note = 1; note <= Notes; ++note)
        expected.append(note);
    EXPECT_EQ(seen.stored, expected);
}

} // namespace
} // namespace quenza::test
