#include "earwatch/monitor-timer.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(NextTick, StaysOnTheGrid) {
    const MonitorClock::time_point start{100s};
    struct Case {
        MonitorClock::duration now;  // after start
        MonitorClock::duration expected;
    };
    const Case cases[] = {
        {0ms, 1000ms},                       // first tick one period after start
        {999ms, 1000ms},  {1000ms, 2000ms},  // a tick woken exactly on time schedules the next one
        {1003ms, 2000ms},                    // a late wake-up does not push later deadlines back
        {1999ms, 2000ms}, {5500ms, 6000ms},  // ticks missed while held up are skipped, not run in a burst
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextTick(start, 1s, start + c.now), start + c.expected) << c.now.count();
    }
}

TEST(PollTimeout, RoundsUpAndNeverGoesNegative) {
    const MonitorClock::time_point deadline{100s};
    struct Case {
        MonitorClock::duration before;  // now = deadline - before
        int expected;
    };
    const Case cases[] = {{1000ms, 1000}, {1500us, 2}, {1ns, 1}, {0ns, 0}, {-5ms, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(pollTimeout(deadline, deadline - c.before), c.expected) << c.before.count();
    }
}

}  // namespace
