/*
 * ManualClock drives Timer objects by simulated time. advance() fires each due timer in time order
 * and honours an interval changed inside a handler. wait() called inside a tick lets the other
 * timers keep firing meanwhile.
 */
#include "ManualClock.h"

#include "common/platform/Timer.h"

#include <gtest/gtest.h>

TEST(ManualClock, FiresTimersInTimeOrderAndHonoursIntervalChanges) {
    ManualClock clock;
    Timer fast(clock, 300), slow(clock, 1000);
    QStringList log;
    QObject::connect(&fast, &Timer::timeout, [&] { log << u"fast"_qs; });
    QObject::connect(&slow, &Timer::timeout, [&] {
        log << u"slow"_qs;
        slow.setInterval(5000);
    });
    fast.start();
    slow.start();
    // Over 1000 ms, fast is due at 300, 600 and 900 and slow at 1000, so three fasts come before
    // one slow. Slow's handler then moves its next tick to 1000 + 5000 = 6000.
    clock.advance(1000);
    EXPECT_EQ(log, (QStringList{u"fast"_qs, u"fast"_qs, u"fast"_qs, u"slow"_qs}));
    log.clear();
    fast.stop();
    // From 1000 to 6000, only slow runs, now on 5000 ms, and it fires once at 6000.
    clock.advance(5000);
    EXPECT_EQ(log, QStringList{u"slow"_qs});
}

TEST(ManualClock, AWaitInsideATickLetsOtherTimersRun) {
    ManualClock clock;
    Timer outer(clock, 100), inner(clock, 50);
    int innerTicks = 0;
    QObject::connect(&inner, &Timer::timeout, [&] { ++innerTicks; });
    QObject::connect(&outer, &Timer::timeout, [&] {
        outer.stop();
        clock.wait(1000);
    });
    outer.start();
    inner.start();
    clock.advance(100);
    // While the outer handler waits 1000 ms, the 50 ms inner timer keeps ticking, which gives
    // about 1000 / 50 = 20 ticks.
    EXPECT_GE(innerTicks, 20);
    EXPECT_EQ(clock.waited(), 1000);
}
