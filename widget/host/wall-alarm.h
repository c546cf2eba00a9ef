#pragma once
// A descriptor that becomes readable at an instant of the wall clock (a timerfd on the real-time
// clock): a reload instant comes on time across suspend and clock changes, and a change of the
// clock (set by hand, or by NTP in a step) wakes it early, so that its owner looks again.

#include <expected>
#include <optional>
#include <string>

#include "widget/time/instant.h"

struct WallAlarm {
    int fd = -1;
    std::optional<Instant> armedFor;
};

[[nodiscard]] std::expected<WallAlarm, std::string> openWallAlarm();
// Sets the alarm for `at`, or disarms it when absent; a no-op when already so.
[[nodiscard]] std::expected<void, std::string> armWallAlarm(WallAlarm& alarm, std::optional<Instant> at);
// After the descriptor was readable: takes the wake-up, and forgets the arming (a clock change
// cancels it), so that the next arming sets it afresh.
void takeWallAlarm(WallAlarm& alarm);
void closeWallAlarm(WallAlarm& alarm);
