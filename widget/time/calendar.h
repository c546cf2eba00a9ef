#pragma once
// The user's calendar: a Gregorian calendar in one time zone, read from the system's tz database.
// Every function that needs days takes a Calendar, so tests can run in any named zone. The zone is
// looked up once when the Calendar is made, never per call; a long-running process makes a fresh
// one for each thing it draws, so that a change of zone shows.

#include <optional>
#include <string_view>

#include "widget/time/instant.h"

namespace date {
class time_zone;
}

struct Calendar {
    // Null: the C library's local time, for a zone that has no name in the database (a POSIX rule
    // in TZ, a zone file outside the zone folder, a plain copy in /etc/localtime).
    const date::time_zone* zone = nullptr;

    // The user's zone as the C library finds it: TZ (a name, ":name", a path to a zone file, a
    // POSIX rule; empty is UTC), else /etc/localtime (a link into the zone folder, or a plain
    // copy), else UTC, which is then said once on standard error.
    [[nodiscard]] static Calendar current();
    [[nodiscard]] static Calendar cLibrary();
    // A zone by its tz database name ("Europe/Berlin"); absent when the database lacks it.
    [[nodiscard]] static std::optional<Calendar> named(std::string_view zoneName);
    [[nodiscard]] static Calendar utc();
};

struct LocalDateTime {
    int year = 0;
    int month = 0;    // 1 ... 12
    int day = 0;      // 1 ... 31
    int weekday = 0;  // 1 = Sunday ... 7 = Saturday
    int hour = 0;
    int minute = 0;
    int second = 0;
};

[[nodiscard]] LocalDateTime localDateTime(Instant at, const Calendar& calendar);

// Days since 1970-01-01 of the local day that holds `at`.
[[nodiscard]] long long localDayNumber(Instant at, const Calendar& calendar);
// The first instant of the local day that holds `at`.
[[nodiscard]] Instant startOfDay(Instant at, const Calendar& calendar);
// The same local wall-clock time `days` calendar days later (earlier when negative). A wall-clock
// time that the zone skips on that day resolves to the first instant after the gap.
[[nodiscard]] Instant addDays(Instant at, int days, const Calendar& calendar);
// Whole calendar days from the day of `from` to the day of `to`: 0 on the same local day, and one
// per day boundary crossed whether the days in between last 23, 24 or 25 hours.
[[nodiscard]] int daysBetween(Instant from, Instant to, const Calendar& calendar);
// 1 = Sunday ... 7 = Saturday.
[[nodiscard]] int weekday(Instant at, const Calendar& calendar);
