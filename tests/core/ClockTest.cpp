// The replaceable clock: ManualClock and ScopedClock.
#include <gtest/gtest.h>

#include "core/Clock.h"

namespace orbelo {
namespace {

// now() never moves by itself. TDateTime counts days, so advanceSeconds(90) adds 90/86400 of a
// day. set replaces the value outright.
TEST(ManualClock, StandsStillUnlessMoved) {
    const TDateTime start = EncodeDateTime(2026, 12, 13, 14, 5, 33);
    ManualClock mc(start);
    EXPECT_EQ(mc.now(), start);
    EXPECT_EQ(mc.now(), start);
    mc.advanceSeconds(90);
    EXPECT_DOUBLE_EQ(mc.now(), start + 90 / 86400.0);
    mc.set(5.5);
    EXPECT_EQ(mc.now(), 5.5);
}

// sleepMs adds ms/86400000 days to the time. Zero and negative sleeps still count as calls but add
// nothing to the total or to the time.
TEST(ManualClock, SleepingAdvancesAndIsRecorded) {
    ManualClock mc(1000.0);
    EXPECT_EQ(mc.sleepCount(), 0);
    EXPECT_EQ(mc.totalSleptMs(), 0);
    mc.sleepMs(1500);
    EXPECT_EQ(mc.sleepCount(), 1);
    EXPECT_EQ(mc.totalSleptMs(), 1500);
    EXPECT_DOUBLE_EQ(mc.now(), 1000.0 + 1500 / 86400000.0);
    mc.sleepMs(0);
    mc.sleepMs(-5);
    EXPECT_EQ(mc.sleepCount(), 3);
    EXPECT_EQ(mc.totalSleptMs(), 1500);
    EXPECT_DOUBLE_EQ(mc.now(), 1000.0 + 1500 / 86400000.0);
}

// ScopedClocks nest. Each one installs its clock for its lifetime and puts back the previous one
// when it ends, and Now and Sleep always go through whichever clock is current.
TEST(ScopedClock, ReplacesTheProcessClockAndRestoresIt) {
    Clock* before = &clock();
    ManualClock a(10.0), b(20.0);
    {
        ScopedClock sa(a);
        EXPECT_EQ(&clock(), &a);
        EXPECT_EQ(Now(), 10.0);
        {
            ScopedClock sb(b);
            EXPECT_EQ(Now(), 20.0);
            Sleep(2000);
            EXPECT_EQ(b.totalSleptMs(), 2000);
            EXPECT_EQ(a.totalSleptMs(), 0);
        }
        EXPECT_EQ(&clock(), &a);
        Sleep(1);
        EXPECT_EQ(a.sleepCount(), 1);
    }
    EXPECT_EQ(&clock(), before);
}

}  // namespace
}  // namespace orbelo
