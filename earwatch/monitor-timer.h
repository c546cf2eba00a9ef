#pragma once
// The one-second timer on absolute deadlines and the serial thread it runs on.

#include <chrono>
#include <functional>
#include <stop_token>
#include <string_view>
#include <thread>

using MonitorClock = std::chrono::steady_clock;

inline constexpr MonitorClock::duration monitorPeriod = std::chrono::seconds(1);

// The first deadline after `now` on the grid start + k * period (k >= 1). Deadlines never drift
// with the time a tick takes; ticks missed while the thread was held up are skipped, not caught up.
MonitorClock::time_point nextTick(MonitorClock::time_point start, MonitorClock::duration period,
                                  MonitorClock::time_point now);

// Calls `tick` at every deadline after `start` until a stop is requested; on the calling thread.
void runTicks(std::stop_token stop, MonitorClock::time_point start, MonitorClock::duration period,
              const std::function<void()>& tick);

// Names the calling thread after the queue label, cut to the kernel's 15 bytes.
void nameCurrentThread(std::string_view label);
