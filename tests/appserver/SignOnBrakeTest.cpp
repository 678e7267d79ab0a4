// The brake on guessing, on a clock the test moves: delays that grow, lockouts per user and per
// address that end and grow again, and what a success or an hour's quiet clears.

#include "appserver/SignOnBrake.h"

#include <gtest/gtest.h>

namespace quenza::appserver::test {
namespace {

using namespace std::chrono_literals;
using Clock = SignOnBrake::Clock;

// Failures share one moment, so the count alone drives the delays: from the 100 ms given, each
// failure doubles the last, 100, 200, 400.
TEST(SignOnBrake, DelaysGrowAndAUserIsLockedOutForAWhileThatGrowsEachTime) {
    SignOnBrake brake(100ms);
    Clock::time_point now = Clock::now();
    const QString ana = QStringLiteral("ANA");
    const QString address = QStringLiteral("10.0.0.7");
    EXPECT_EQ(brake.failed(ana, address, now), 100ms);
    EXPECT_EQ(brake.failed(ana, address, now), 200ms);
    EXPECT_EQ(brake.failed(ana, address, now), 400ms);
    EXPECT_TRUE(brake.lockedOut(ana, address, now).isEmpty());
    brake.failed(ana, address, now);
    brake.failed(ana, address, now); // the fifth
    // User names match without regard to case: the failures of "ANA" lock out "ana", and the text
    // names the user as asked. The first lockout lasts a minute, bracketed here by 59 s and by the
    // 61 s added below.
    EXPECT_TRUE(brake.lockedOut(QStringLiteral("ana"), address, now + 59s).contains(QStringLiteral("usuario ana")));
    EXPECT_TRUE(brake.lockedOut(QStringLiteral("LUIS"), address, now).isEmpty()) << "others from the address sign on";
    now += 61s;
    EXPECT_TRUE(brake.lockedOut(ana, address, now).isEmpty());
    for (int i = 0; i < SignOnBrake::UserLimit; ++i)
        brake.failed(ana, address, now);
    EXPECT_FALSE(brake.lockedOut(ana, address, now + 119s).isEmpty()) << "the second lockout is twice as long";
    EXPECT_TRUE(brake.lockedOut(ana, address, now + 121s).isEmpty());
}

TEST(SignOnBrake, AnAddressGuessingManyUsersIsLockedOutAndSuccessOrQuietClearsAUser) {
    SignOnBrake brake(1ms);
    const Clock::time_point now = Clock::now();
    const QString address = QStringLiteral("10.0.0.8");
    // Each failure names a different user, so only the address count can reach a limit. OTRO, who
    // never failed, is then refused from this address but not from another.
    for (int i = 0; i < SignOnBrake::AddressLimit; ++i)
        brake.failed(QStringLiteral("U%1").arg(i), address, now);
    EXPECT_TRUE(brake.lockedOut(QStringLiteral("OTRO"), address, now).contains(address));
    EXPECT_TRUE(brake.lockedOut(QStringLiteral("OTRO"), QStringLiteral("10.0.0.9"), now).isEmpty());

    // An address of its own, because the one above is already locked out and would hide EVA's
    // count.
    const QString other = QStringLiteral("10.0.0.10");
    for (int i = 0; i < SignOnBrake::UserLimit - 1; ++i)
        brake.failed(QStringLiteral("EVA"), other, now);
    brake.succeeded(QStringLiteral("EVA"));
    // Without the clearing, this failure would be number UserLimit and lock EVA out.
    brake.failed(QStringLiteral("EVA"), other, now);
    EXPECT_TRUE(brake.lockedOut(QStringLiteral("EVA"), other, now).isEmpty()) << "a success starts the count again";
    // One failure since the success plus these makes UserLimit - 1, so the one two hours later
    // would reach the limit if the older ones still counted.
    for (int i = 0; i < SignOnBrake::UserLimit - 2; ++i)
        brake.failed(QStringLiteral("EVA"), other, now);
    brake.failed(QStringLiteral("EVA"), other, now + 2h); // an hour's quiet forgot the others
    EXPECT_TRUE(brake.lockedOut(QStringLiteral("EVA"), other, now + 2h).isEmpty());
}

} // namespace
} // namespace quenza::appserver::test
