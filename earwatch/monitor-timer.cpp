#include "earwatch/monitor-timer.h"

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <string>

MonitorClock::time_point nextTick(MonitorClock::time_point start, MonitorClock::duration period,
                                  MonitorClock::time_point now) {
    if (now < start + period) return start + period;
    const auto passed = (now - start) / period;
    return start + (passed + 1) * period;
}

void runTicks(std::stop_token stop, MonitorClock::time_point start, MonitorClock::duration period,
              const std::function<void()>& tick) {
    std::mutex mutex;
    std::condition_variable_any wake;
    auto deadline = nextTick(start, period, MonitorClock::now());
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(mutex);
            if (wake.wait_until(lock, stop, deadline, [] { return false; }) || stop.stop_requested()) return;
        }
        tick();
        deadline = nextTick(start, period, MonitorClock::now());
    }
}

void nameCurrentThread(std::string_view label) {
    const std::string name(label.substr(0, 15));
    pthread_setname_np(pthread_self(), name.c_str());
}
