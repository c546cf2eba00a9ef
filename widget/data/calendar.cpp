/*
 * Converts instants to local dates and times and back, and finds the time zone to do it in. The
 * Calendar factories look a zone up in the tz database; the free functions take an instant into
 * that zone's local time, do their day arithmetic there and convert back where they return an
 * instant. Days therefore follow the wall clock and not spans of 24 hours.
 */
#include "widget/data/calendar.h"

#include <date/tz.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// locate_zone throws on an unknown name; null stands for that here, so a caller can go on to its
// next source.
const date::time_zone* locate(std::string_view name) {
    if (name.empty()) return nullptr;
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// /etc/localtime is a link into the zoneinfo tree; the zone's name is the path after "zoneinfo/".
const date::time_zone* zoneFromLocaltimeLink() {
    std::error_code error;
    auto target = std::filesystem::read_symlink("/etc/localtime", error);
    if (error) return nullptr;
    auto text = target.string();
    auto at = text.find("zoneinfo/");
    if (at == std::string::npos) return nullptr;
    // 9 is the length of "zoneinfo/": /usr/share/zoneinfo/Europe/Berlin gives Europe/Berlin.
    return locate(std::string_view{text}.substr(at + 9));
}

date::local_time<std::chrono::microseconds> toLocal(Instant at, const Calendar& calendar) {
    return calendar.zone->to_local(sysTimeFromInstant(at));
}

Instant fromLocal(date::local_time<std::chrono::microseconds> local, const Calendar& calendar) {
    // earliest: an ambiguous time takes its first occurrence; a skipped one the end of the gap.
    return instantFromSysTime(calendar.zone->to_sys(local, date::choose::earliest));
}

date::local_days localDay(Instant at, const Calendar& calendar) {
    return date::floor<date::days>(toLocal(at, calendar));
}

}  // namespace

Calendar Calendar::utc() { return Calendar{locate("UTC")}; }

std::optional<Calendar> Calendar::named(std::string_view zoneName) {
    if (auto zone = locate(zoneName)) return Calendar{zone};
    return std::nullopt;
}

// TZ comes first, less a leading colon; when it is unset, empty or names no known zone, the
// localtime link is tried, then UTC.
Calendar Calendar::current() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string_view name{tz};
        if (name.front() == ':') name.remove_prefix(1);
        if (auto zone = locate(name)) return Calendar{zone};
    }
    if (auto zone = zoneFromLocaltimeLink()) return Calendar{zone};
    return utc();
}

LocalDateTime localDateTime(Instant at, const Calendar& calendar) {
    auto local = toLocal(at, calendar);
    auto day = date::floor<date::days>(local);
    date::year_month_day ymd{day};
    date::hh_mm_ss time{date::floor<std::chrono::seconds>(local - day)};
    // c_encoding gives 0 for Sunday, so weekday runs from 1 for Sunday to 7 for Saturday.
    return LocalDateTime{
        .year = int(ymd.year()),
        .month = int(unsigned(ymd.month())),
        .day = int(unsigned(ymd.day())),
        .weekday = int(date::weekday{day}.c_encoding()) + 1,
        .hour = int(time.hours().count()),
        .minute = int(time.minutes().count()),
        .second = int(time.seconds().count()),
    };
}

// Where the clocks skip midnight, the day starts at the end of the gap, for example 01:00.
Instant startOfDay(Instant at, const Calendar& calendar) {
    return fromLocal(date::local_time<std::chrono::microseconds>{localDay(at, calendar)}, calendar);
}

// Keeps the time of day: 09:30 plus one day is 09:30 again, even if only 23 hours pass because the
// clocks went forward.
Instant addDays(Instant at, int days, const Calendar& calendar) {
    return fromLocal(toLocal(at, calendar) + date::days{days}, calendar);
}

// Compares dates, not hours: 23:59 to 00:01 the next day counts 1. The result is negative when
// `to` falls on an earlier day.
int daysBetween(Instant from, Instant to, const Calendar& calendar) {
    return int((localDay(to, calendar) - localDay(from, calendar)).count());
}

int weekday(Instant at, const Calendar& calendar) {
    return int(date::weekday{localDay(at, calendar)}.c_encoding()) + 1;
}
