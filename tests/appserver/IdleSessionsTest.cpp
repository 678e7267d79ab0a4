// The daemon's release of idle sessions, driven with explicit times.

#include "appserver/IdleSessions.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <atomic>

namespace quenza::appserver {
namespace {

using namespace std::chrono_literals;

// Records whether the object still lives.
struct Probe {
    std::atomic<bool> alive = false;
};

class ProbeObject final : public automation::Dispatch {
public:
    // An empty callback is allowed: invoke tests it before calling.
    ProbeObject(Probe &probe, std::function<void()> duringCall)
        : m_probe(probe)
        , m_duringCall(std::move(duringCall)) {
        m_probe.alive = true;
    }
    ~ProbeObject() override {
        m_probe.alive = false;
    }
    // Runs the callback first, so it acts while the call is still in progress, then throws for
    // "Fail" or echoes the method name.
    QVariant invoke(const QString &method, QVariantList &) override {
        if (m_duringCall)
            m_duringCall();
        if (method == QLatin1String("Fail"))
            throw Error(QStringLiteral("failed on purpose"));
        return method;
    }

private:
    Probe &m_probe;
    std::function<void()> m_duringCall;
};

TEST(IdleSessionsTest, ReleasesAnIdleObjectAndRefusesLaterCalls) {
    IdleSessions sessions(10min);
    Probe probe;
    auto object = sessions.track([&] { return std::make_unique<ProbeObject>(probe, nullptr); });
    QVariantList none;
    EXPECT_EQ(object->invoke(QStringLiteral("Ping"), none).toString(), QStringLiteral("Ping"));

    // Times are passed in rather than waited for: 5 minutes is within the 10-minute limit, 11 is
    // past it. The result counts the objects released by this pass.
    EXPECT_EQ(sessions.releaseIdle(IdleSessions::Clock::now() + 5min), 0);
    EXPECT_TRUE(probe.alive);
    EXPECT_EQ(object->liveness(), automation::Dispatch::Liveness::Established);
    EXPECT_EQ(sessions.releaseIdle(IdleSessions::Clock::now() + 11min), 1);
    // Only the tracked object is gone; the handle from track stays usable and reports the expiry
    // itself.
    EXPECT_FALSE(probe.alive);
    EXPECT_EQ(object->liveness(), automation::Dispatch::Liveness::Expired) << "so the dispatch server drops it";
    EXPECT_EQ(sessions.releaseIdle(IdleSessions::Clock::now() + 20min), 0); // once only

    try {
        object->invoke(QStringLiteral("Ping"), none);
        FAIL() << "a call on an expired session was served";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("expired"))) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("sign on again")));
    }
    object.reset(); // the session's own release after expiry is harmless
}

TEST(IdleSessionsTest, NeverReleasesAnObjectDuringACallAndCountsAFailedCallAsUse) {
    IdleSessions sessions(1min);
    Probe probe;
    // Starts at -1, so the 0 expected below also proves that the callback ran.
    int releasedDuringCall = -1;
    auto object = sessions.track([&] {
        // One hour is far past the 1-minute limit, so only the call in progress keeps the object.
        // The callback re-enters sessions from inside invoke, on the same thread.
        return std::make_unique<ProbeObject>(
            probe, [&] { releasedDuringCall = sessions.releaseIdle(IdleSessions::Clock::now() + 1h); });
    });
    QVariantList none;
    object->invoke(QStringLiteral("Ping"), none);
    EXPECT_EQ(releasedDuringCall, 0);
    EXPECT_TRUE(probe.alive);

    // Taken between the two calls to tell them apart. If Ping ended at 0 s and this reads 0.001 s,
    // the check runs for 60.001 s: over the limit counted from Ping, but not counted from the
    // failed call.
    const auto beforeFailure = IdleSessions::Clock::now();
    EXPECT_THROW(object->invoke(QStringLiteral("Fail"), none), Error);
    EXPECT_EQ(sessions.releaseIdle(beforeFailure + 1min), 0);
    EXPECT_TRUE(probe.alive);
}

TEST(IdleSessionsTest, WithoutALimitNothingExpiresAndReleaseOfTheSessionDestroysTheObject) {
    // A limit of zero means no expiry, even a year ahead; the object then lives exactly as long as
    // its handle.
    IdleSessions sessions(0ms);
    Probe probe;
    auto object = sessions.track([&] { return std::make_unique<ProbeObject>(probe, nullptr); });
    EXPECT_EQ(sessions.releaseIdle(IdleSessions::Clock::now() + 24h * 365), 0);
    EXPECT_TRUE(probe.alive);
    object.reset();
    EXPECT_FALSE(probe.alive);
}

} // namespace
} // namespace quenza::appserver
