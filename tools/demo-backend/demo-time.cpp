/*
 * Converts between instants and local calendar fields through the C library, and writes instants
 * as text. Day arithmetic breaks an instant into fields, edits them and lets mktime rebuild it, so
 * month ends and 23- or 25-hour days come out right.
 */
#include "tools/demo-backend/demo-time.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Rounds down even before 1970, so the millisecond remainder is never negative: -250 ms becomes -1
// s plus 750 ms.
std::time_t secondsOf(DemoTime at) { return std::chrono::floor<std::chrono::seconds>(at).time_since_epoch().count(); }

std::tm localFields(DemoTime at) {
    std::time_t seconds = secondsOf(at);
    std::tm fields{};
    localtime_r(&seconds, &fields);
    return fields;
}

// mktime normalises out-of-range days and resolves a wall-clock time that a DST change skips.
DemoTime fromLocalFields(std::tm fields) {
    // -1 makes mktime work out daylight saving for the target day; the flag copied from the source
    // day could shift the result by an hour.
    fields.tm_isdst = -1;
    return DemoTime{std::chrono::seconds{std::mktime(&fields)}};
}

}  // namespace

DemoTime demoNow() { return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

std::string formatTimestamp(DemoTime at, TimestampStyle style) {
    bool local = style == TimestampStyle::localMillis || style == TimestampStyle::localSeconds;
    bool millis = style == TimestampStyle::utcMillis || style == TimestampStyle::localMillis;
    std::time_t seconds = secondsOf(at);
    std::tm fields{};
    if (local) {
        localtime_r(&seconds, &fields);
    } else {
        gmtime_r(&seconds, &fields);
    }
    char text[64];
    int used = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", fields.tm_year + 1900,
                             fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    std::string result(text, static_cast<size_t>(used));
    if (millis) {
        auto fraction = (at - std::chrono::floor<std::chrono::seconds>(at)).count();
        std::snprintf(text, sizeof text, ".%03d", static_cast<int>(fraction));
        result += text;
    }
    if (!local) return result + "Z";
    long offsetMinutes = fields.tm_gmtoff / 60;
    // The sign is taken before labs drops it. For -9000 seconds the offset is -150 minutes,
    // written as "-02:30".
    char sign = offsetMinutes < 0 ? '-' : '+';
    offsetMinutes = std::labs(offsetMinutes);
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", sign, offsetMinutes / 60, offsetMinutes % 60);
    return result + text;
}

DemoTime localTimeOfDay(DemoTime at, int days, int hour, int minute) {
    std::tm fields = localFields(at);
    // May run past the month's end: March 30 plus 2 is day 32, which becomes April 1.
    fields.tm_mday += days;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = 0;
    return fromLocalFields(fields);
}

DemoTime startOfLocalDay(DemoTime at) { return localTimeOfDay(at, 0, 0, 0); }

DemoTime startOfNextLocalDay(DemoTime at) { return localTimeOfDay(at, 1, 0, 0); }

int localWeekday(DemoTime at) { return localFields(at).tm_wday + 1; }
