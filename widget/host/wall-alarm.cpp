/*
 * Wraps one timerfd whose last successful setting is remembered in armedFor, so that arming it
 * again for the same instant costs no system call. The owner opens it, arms it, calls
 * takeWallAlarm once it is readable, and then arms it again.
 */
#include "widget/host/wall-alarm.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>

#include "widget/host/event-loop.h"
#include "common/system-error.h"

std::expected<WallAlarm, std::string> openWallAlarm() {
    int fd = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0) return std::unexpected(systemErrorText("timerfd_create"));
    return WallAlarm{fd, std::nullopt};
}

std::expected<void, std::string> armWallAlarm(WallAlarm& alarm, std::optional<Instant> at) {
    if (alarm.armedFor == at) return {};
    // Left all zero, as for an absent `at`, this value disarms the timer.
    itimerspec when{};
    int flags = 0;
    if (at) {
        // An instant at or before the epoch (never a real reload instant) fires at once.
        double unix = std::max(unixFromInstant(*at), 1e-9);
        double whole = std::floor(unix);
        when.it_value.tv_sec = time_t(whole);
        // Rounded up so that the alarm does not come before the instant: 10.25 becomes 10 s and
        // 250,000,000 ns.
        when.it_value.tv_nsec = long(std::ceil((unix - whole) * 1e9));
        // Rounding up can reach a whole second, which timerfd_settime refuses as nanoseconds, so
        // it is carried over.
        if (when.it_value.tv_nsec >= 1'000'000'000) {
            ++when.it_value.tv_sec;
            when.it_value.tv_nsec = 0;
        }
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
        flags = TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET;
    }
    if (::timerfd_settime(alarm.fd, flags, &when, nullptr) != 0) {
        // Forgotten so that a retry for an instant is not taken for already armed.
        alarm.armedFor.reset();
        return std::unexpected(systemErrorText("timerfd_settime"));
    }
    alarm.armedFor = at;
    return {};
}

void takeWallAlarm(WallAlarm& alarm) {
    std::uint64_t expirations = 0;
    // ECANCELED: the clock was set; EAGAIN: nothing to take. Either way it is armed afresh.
    (void)!::read(alarm.fd, &expirations, sizeof expirations);
    alarm.armedFor.reset();
}

void closeWallAlarm(WallAlarm& alarm) {
    if (alarm.fd >= 0) ::close(alarm.fd);
    alarm = WallAlarm{};
}
