#pragma once
// Instants of the demo backend and their timestamp text. The backend writes timestamps in several
// RFC 3339 forms on purpose, as real backends do: UTC or the local offset, with or without
// milliseconds. Local days come from the C library, so TZ and /etc/localtime decide the zone.

#include <chrono>
#include <string>

using DemoTime = std::chrono::sys_time<std::chrono::milliseconds>;

enum class TimestampStyle {
    utcMillis,     // 2025-03-14T09:30:00.250Z
    utcSeconds,    // 2025-03-14T09:30:00Z
    localMillis,   // 2025-03-14T12:30:00.250+03:00
    localSeconds,  // 2025-03-14T12:30:00+03:00
};

// A time with the form it is written in on the wire.
struct DemoStamp {
    DemoTime at;
    TimestampStyle style = TimestampStyle::utcMillis;
};

[[nodiscard]] DemoTime demoNow();

[[nodiscard]] std::string formatTimestamp(DemoTime at, TimestampStyle style);
[[nodiscard]] inline std::string formatStamp(const DemoStamp& stamp) { return formatTimestamp(stamp.at, stamp.style); }

// `hour`:`minute` local time on the day `days` after the local day of `at` (earlier when negative).
[[nodiscard]] DemoTime localTimeOfDay(DemoTime at, int days, int hour, int minute);
// The first instant of the local day that holds `at`, and of the day after it.
[[nodiscard]] DemoTime startOfLocalDay(DemoTime at);
[[nodiscard]] DemoTime startOfNextLocalDay(DemoTime at);
// 1 = Sunday ... 7 = Saturday, in the local zone.
[[nodiscard]] int localWeekday(DemoTime at);
