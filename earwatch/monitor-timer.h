#pragma once
// The one-second timer on absolute deadlines, as the main loop waits for it.

#include <chrono>

using MonitorClock = std::chrono::steady_clock;

inline constexpr MonitorClock::duration monitorPeriod = std::chrono::seconds(1);

// The first deadline after `now` on the grid start + k * period (k >= 1). Deadlines never drift
// with the time a tick takes; ticks missed while the loop was held up are skipped, not caught up.
[[nodiscard]] MonitorClock::time_point nextTick(MonitorClock::time_point start, MonitorClock::duration period,
                                                MonitorClock::time_point now);

// The wait until the deadline in whole milliseconds, for poll(): rounded up, so that the loop never
// wakes just before the deadline and spins; 0 once it has passed.
[[nodiscard]] int pollTimeout(MonitorClock::time_point deadline, MonitorClock::time_point now);
