/*
 * Checks the calendar functions against instants written in UTC, so an expected value never
 * depends on the machine's zone. Named zones are tested first, mainly where a local day has 23
 * hours or starts on another UTC date. The last test compares a calendar that runs on the C
 * library's rules with the named zone. Tests that set TZ change it for the whole process and put
 * it back at the end.
 */
#include "widget/time/calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

namespace {

// 2001-01-01T00:00:00Z + n seconds, from a UTC date and time.
Instant utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    // timegm reads the fields as UTC whatever TZ says, which matters because some tests change TZ.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return instantFromUnix(double(timegm(&tm)));
}

// An unknown name fails the test but still yields UTC, so the caller can go on.
Calendar zone(const char* name) {
    auto calendar = Calendar::named(name);
    EXPECT_TRUE(calendar) << name;
    return calendar.value_or(Calendar::utc());
}

TEST(Calendar, StartOfDayInZoneWithoutDst) {
    auto tokyo = zone("Asia/Tokyo");  // UTC+9 all year
    // 16:00 UTC is 01:00 on the 15th in Tokyo, so that day began at 15:00 UTC; 14:59 UTC is still
    // 23:59 on the 14th.
    EXPECT_EQ(startOfDay(utc(2025, 3, 14, 16, 0), tokyo), utc(2025, 3, 14, 15, 0));
    EXPECT_EQ(startOfDay(utc(2025, 3, 14, 14, 59), tokyo), utc(2025, 3, 13, 15, 0));
}

TEST(Calendar, DaysAcrossSpringForwardCountCalendarDays) {
    auto berlin = zone("Europe/Berlin");  // 2025-03-30 has 23 hours
    Instant saturdayNoon = utc(2025, 3, 29, 11, 0);
    Instant mondayHalfPastMidnight = utc(2025, 3, 30, 22, 30);  // 00:30 CEST on the 31st
    // Only 35.5 hours apart, yet two midnights lie between.
    EXPECT_EQ(daysBetween(saturdayNoon, mondayHalfPastMidnight, berlin), 2);
    Instant sundayNoon = utc(2025, 3, 30, 10, 0);
    EXPECT_EQ(daysBetween(sundayNoon, mondayHalfPastMidnight, berlin), 1);
    EXPECT_EQ(startOfDay(mondayHalfPastMidnight, berlin), utc(2025, 3, 30, 22, 0));
}

TEST(Calendar, AddDaysKeepsWallClockAcrossDst) {
    auto berlin = zone("Europe/Berlin");
    Instant saturday2350 = utc(2025, 3, 29, 22, 50);  // 23:50 CET
    // Adding 86400 seconds would land on Monday 00:50 CEST and skip Sunday's midnight.
    Instant nextMidnight = startOfDay(addDays(saturday2350, 1, berlin), berlin);
    EXPECT_EQ(nextMidnight, utc(2025, 3, 29, 23, 0));
    Instant sunday2350 = utc(2025, 3, 30, 21, 50);  // 23:50 CEST
    EXPECT_EQ(startOfDay(addDays(sunday2350, 1, berlin), berlin), utc(2025, 3, 30, 22, 0));
    EXPECT_EQ(addDays(sunday2350, -1, berlin), utc(2025, 3, 29, 22, 50));
}

TEST(Calendar, WeekdayOneIsSunday) {
    auto utcCalendar = Calendar::utc();
    EXPECT_EQ(weekday(utc(2025, 3, 16, 12), utcCalendar), 1);  // Sunday
    EXPECT_EQ(weekday(utc(2025, 3, 17, 0), utcCalendar), 2);   // Monday
    EXPECT_EQ(weekday(utc(2025, 3, 15, 23, 59, 59), utcCalendar), 7);
    auto newYork = zone("America/New_York");
    EXPECT_EQ(weekday(utc(2025, 3, 17, 3), newYork), 1);  // still Sunday evening there
}

TEST(Calendar, LocalDateTimeFields) {
    // Moscow is three hours ahead, so 21:05:07 on Friday the 9th becomes 00:05:07 on Saturday the
    // 10th.
    auto local = localDateTime(utc(2025, 5, 9, 21, 5, 7), zone("Europe/Moscow"));
    EXPECT_EQ(local.year, 2025);
    EXPECT_EQ(local.month, 5);
    EXPECT_EQ(local.day, 10);
    EXPECT_EQ(local.weekday, 7);
    EXPECT_EQ(local.hour, 0);
    EXPECT_EQ(local.minute, 5);
    EXPECT_EQ(local.second, 7);
}

TEST(Calendar, NamedRejectsUnknownZone) { EXPECT_FALSE(Calendar::named("Mars/Olympus_Mons")); }

TEST(Calendar, CurrentReadsTzWithOrWithoutColon) {
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv.
    std::string restore = saved ? saved : "";
    for (const char* value : {"Asia/Tokyo", ":Asia/Tokyo"}) {
        setenv("TZ", value, 1);
        // Equal pointers mean both lookups found the same database entry.
        EXPECT_EQ(Calendar::current().zone, zone("Asia/Tokyo").zone) << value;
    }
    setenv("TZ", "Not/AZone", 1);
    // A null zone would select the C library's rules; an unreadable TZ must give the named UTC
    // zone instead.
    EXPECT_NE(Calendar::current().zone, nullptr);
    if (saved)
        setenv("TZ", restore.c_str(), 1);
    else
        unsetenv("TZ");
}

}  // namespace

namespace {

// A POSIX rule has no name in the database: the C library's rules count, and must agree with the
// named zone they describe, gaps and repeated hours included.
TEST(Calendar, TheCLibrarysRulesAgreeWithTheNamedZone) {
    const char* saved = std::getenv("TZ");
    std::string restore = saved ? saved : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    auto rules = Calendar::current();
    // A calendar without a zone asks the C library at each call, so TZ stays set until the loop is
    // done.
    EXPECT_EQ(rules.zone, nullptr);
    auto berlin = zone("Europe/Berlin");
    for (Instant at : {utc(2026, 3, 28, 1, 30), utc(2026, 3, 29, 0, 59, 59), utc(2026, 3, 29, 1, 0),
                       utc(2026, 3, 29, 22, 30), utc(2026, 10, 24, 0, 30), utc(2026, 10, 25, 0, 30),
                       utc(2026, 10, 25, 1, 30), utc(2026, 12, 31, 23, 0), utc(2027, 1, 1, 12, 0) + 0.25}) {
        auto a = localDateTime(at, rules), b = localDateTime(at, berlin);
        EXPECT_EQ(std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second, a.weekday),
                  std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second, b.weekday));
        EXPECT_EQ(startOfDay(at, rules), startOfDay(at, berlin));
        // From 28 March 02:30, one day on is a skipped time and gives 01:00 UTC, the end of the
        // gap; from 24 October 02:30 it is a repeated time and gives the first, 00:30 UTC.
        for (int days : {-1, 1, 2}) EXPECT_EQ(addDays(at, days, rules), addDays(at, days, berlin)) << days;
        EXPECT_EQ(daysBetween(at, at + 86400 * 3, rules), daysBetween(at, at + 86400 * 3, berlin));
        EXPECT_EQ(localDayNumber(at, rules), localDayNumber(at, berlin));
    }
    if (saved)
        setenv("TZ", restore.c_str(), 1);
    else
        unsetenv("TZ");
}

}  // namespace
