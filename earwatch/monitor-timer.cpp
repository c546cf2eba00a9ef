/*
 * Derives each tick deadline from the fixed start rather than from the previous tick, and turns a
 * deadline into a poll wait.
 */
#include "earwatch/monitor-timer.h"

MonitorClock::time_point nextTick(MonitorClock::time_point start, MonitorClock::duration period,
                                  MonitorClock::time_point now) {
    if (now < start + period) return start + period;
    // Integer division: 5500 ms at a 1 s period gives 5, so the deadline is 6 s.
    const auto passed = (now - start) / period;
    return start + (passed + 1) * period;
}

int pollTimeout(MonitorClock::time_point deadline, MonitorClock::time_point now) {
    if (deadline <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
}
