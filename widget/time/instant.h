#pragma once
// A point in time: seconds since 2001-01-01T00:00:00Z as a double, the same number that
// widget-cache.json stores. Day arithmetic lives in calendar.h.

#include <chrono>
#include <cmath>
#include <compare>

struct Instant {
    double seconds = 0;  // since 2001-01-01T00:00:00Z

    friend auto operator<=>(const Instant&, const Instant&) = default;
};

inline constexpr double unixSecondsAtReferenceDate = 978307200;

[[nodiscard]] inline constexpr Instant operator+(Instant at, double seconds) { return Instant{at.seconds + seconds}; }
[[nodiscard]] inline constexpr Instant operator-(Instant at, double seconds) { return Instant{at.seconds - seconds}; }
[[nodiscard]] inline constexpr double operator-(Instant later, Instant earlier) {
    return later.seconds - earlier.seconds;
}

[[nodiscard]] inline constexpr Instant instantFromUnix(double unixSeconds) {
    return Instant{unixSeconds - unixSecondsAtReferenceDate};
}
[[nodiscard]] inline constexpr double unixFromInstant(Instant at) { return at.seconds + unixSecondsAtReferenceDate; }

// Every instant that comes from outside (files, entries, the backend) is used only within this
// range; outside it, and for NaN and infinities, the time is unknown. About 9,500 years either side
// of 2001: beyond every instant a four-digit year can name, far inside what the calendar and the
// microsecond clock conversions can hold without overflowing.
inline constexpr double usableInstantRangeSeconds = 3e11;

[[nodiscard]] inline bool isUsableInstant(Instant at) {
    return std::isfinite(at.seconds) && std::fabs(at.seconds) <= usableInstantRangeSeconds;
}

// The system clock, read now.
[[nodiscard]] Instant instantNow();

using SysMicroseconds = std::chrono::sys_time<std::chrono::microseconds>;
[[nodiscard]] SysMicroseconds sysTimeFromInstant(Instant at);
[[nodiscard]] Instant instantFromSysTime(SysMicroseconds at);
