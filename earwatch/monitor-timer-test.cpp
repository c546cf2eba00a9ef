#include "earwatch/monitor-timer.h"

#include <atomic>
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
        {0ms, 1000ms},     // first tick one period after start
        {999ms, 1000ms},
        {1000ms, 2000ms},  // a tick woken exactly on time schedules the next one
        {1003ms, 2000ms},  // a late wake-up does not push later deadlines back
        {1999ms, 2000ms},
        {5500ms, 6000ms},  // ticks missed while held up are skipped, not run in a burst
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextTick(start, 1s, start + c.now), start + c.expected) << c.now.count();
    }
}

TEST(RunTicks, TicksUntilStopped) {
    std::atomic<int> ticks{0};
    std::jthread thread([&](std::stop_token stop) {
        runTicks(stop, MonitorClock::now(), 5ms, [&] { ++ticks; });
    });
    while (ticks < 3) std::this_thread::sleep_for(1ms);
    thread.request_stop();
    thread.join();
    const int afterStop = ticks;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ticks, afterStop);
}

TEST(RunTicks, StopEndsTheWaitAtOnce) {
    std::jthread thread([](std::stop_token stop) { runTicks(stop, MonitorClock::now(), 1h, [] {}); });
    thread.request_stop();
    thread.join();  // would hang for an hour if the wait ignored the stop
}

}  // namespace
