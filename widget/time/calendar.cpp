#include "widget/time/calendar.h"

#include <date/tz.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace {

const date::time_zone* locate(std::string_view name) {
    if (name.empty()) return nullptr;
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A zone file inside the system's zone folder has a name: the path after "zoneinfo/". Links are
// followed first, so /etc/localtime -> ../usr/share/zoneinfo/Europe/Berlin is "Europe/Berlin".
const date::time_zone* zoneOfFile(const std::filesystem::path& file) {
    std::error_code error;
    auto resolved = std::filesystem::canonical(file, error);
    if (error) return nullptr;
    auto text = resolved.string();
    auto at = text.find("/zoneinfo/");
    if (at == std::string::npos) return nullptr;
    return locate(std::string_view{text}.substr(at + 10));
}

// After tzset, the C library leaves the daylight-saving name empty only when TZ made no sense to
// it (it then counts in UTC under whatever name TZ began with).
[[nodiscard]] bool cLibraryUnderstoodTz() { return tzname[1] && tzname[1][0] != '\0'; }

void sayNoZoneOnce() {
    static std::once_flag said;
    std::call_once(said, [] { std::fputs("quelt-widgets: no time zone found; local times are in UTC\n", stderr); });
}

// ---- the C library's local time, for a zone without a name ----

std::int64_t offsetAt(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (!::localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}

date::local_time<std::chrono::microseconds> cLocal(date::sys_time<std::chrono::microseconds> at) {
    auto seconds = date::floor<std::chrono::seconds>(at).time_since_epoch().count();
    return date::local_time<std::chrono::microseconds>{at.time_since_epoch() + std::chrono::seconds{offsetAt(seconds)}};
}

// The earliest instant that shows wall-clock time `local`; for a time the zone skips, the end of
// the gap — the same choice as for a named zone.
date::sys_time<std::chrono::microseconds> cSys(date::local_time<std::chrono::microseconds> local) {
    auto wall = date::floor<std::chrono::seconds>(local).time_since_epoch().count();
    auto fraction = local.time_since_epoch() - std::chrono::seconds{wall};
    std::set<std::int64_t> offsets{offsetAt(wall - 86400), offsetAt(wall), offsetAt(wall + 86400)};
    for (auto offset : std::set<std::int64_t>{offsets}) offsets.insert(offsetAt(wall - offset));
    std::optional<std::int64_t> earliest;
    for (auto offset : offsets)
        if (offsetAt(wall - offset) == offset && (!earliest || wall - offset < *earliest)) earliest = wall - offset;
    if (earliest) return date::sys_time<std::chrono::microseconds>{std::chrono::seconds{*earliest} + fraction};
    // In a gap: the change lies between the two readings of the wall time; find its first second.
    std::int64_t low = wall - *offsets.rbegin(), high = wall - *offsets.begin();
    std::int64_t before = offsetAt(low);
    while (high - low > 1) {
        auto middle = low + (high - low) / 2;
        (offsetAt(middle) == before ? low : high) = middle;
    }
    return date::sys_time<std::chrono::microseconds>{std::chrono::seconds{high}};
}

date::local_time<std::chrono::microseconds> toLocal(Instant at, const Calendar& calendar) {
    auto sys = sysTimeFromInstant(at);
    return calendar.zone ? calendar.zone->to_local(sys) : cLocal(sys);
}

Instant fromLocal(date::local_time<std::chrono::microseconds> local, const Calendar& calendar) {
    // earliest: an ambiguous time takes its first occurrence; a skipped one the end of the gap.
    if (!calendar.zone) return instantFromSysTime(cSys(local));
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

Calendar Calendar::current() {
    ::tzset();  // the C library reads TZ and /etc/localtime afresh, for its own rules below
    if (const char* tz = std::getenv("TZ")) {
        std::string_view zoneText{tz};
        if (zoneText.starts_with(':')) zoneText.remove_prefix(1);
        if (zoneText.empty()) return utc();  // an empty TZ means UTC
        if (auto zone = zoneText.starts_with('/') ? zoneOfFile(std::string{zoneText}) : locate(zoneText))
            return Calendar{zone};
        // A zone file elsewhere, or a POSIX rule such as "CET-1CEST,M3.5.0,M10.5.0/3".
        if (cLibraryUnderstoodTz()) return cLibrary();
    } else {
        if (auto zone = zoneOfFile("/etc/localtime")) return Calendar{zone};
        std::error_code error;
        if (std::filesystem::is_regular_file("/etc/localtime", error)) return cLibrary();  // a plain copy
    }
    sayNoZoneOnce();
    return utc();
}

Calendar Calendar::cLibrary() { return Calendar{nullptr}; }

LocalDateTime localDateTime(Instant at, const Calendar& calendar) {
    auto local = toLocal(at, calendar);
    auto day = date::floor<date::days>(local);
    date::year_month_day ymd{day};
    date::hh_mm_ss time{date::floor<std::chrono::seconds>(local - day)};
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

long long localDayNumber(Instant at, const Calendar& calendar) {
    return localDay(at, calendar).time_since_epoch().count();
}

Instant startOfDay(Instant at, const Calendar& calendar) {
    return fromLocal(date::local_time<std::chrono::microseconds>{localDay(at, calendar)}, calendar);
}

Instant addDays(Instant at, int days, const Calendar& calendar) {
    return fromLocal(toLocal(at, calendar) + date::days{days}, calendar);
}

int daysBetween(Instant from, Instant to, const Calendar& calendar) {
    return int((localDay(to, calendar) - localDay(from, calendar)).count());
}

int weekday(Instant at, const Calendar& calendar) {
    return int(date::weekday{localDay(at, calendar)}.c_encoding()) + 1;
}
