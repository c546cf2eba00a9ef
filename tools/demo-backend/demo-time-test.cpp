/*
 * Checks timestamp text and local-day arithmetic against fixed instants given in UTC. Each test
 * holds a ScopedZone while it runs, because the expected local values depend on the zone. The
 * zones were picked for their offsets: whole hours, a negative half hour, and a daylight saving
 * change.
 */
#include "tools/demo-backend/demo-time.h"

#include <gtest/gtest.h>

#include "tools/demo-backend/testing/time-fixtures.h"

namespace {

using std::chrono::hours;

TEST(DemoTime, FormatsEveryStyle) {
    ScopedZone moscow("Europe/Moscow");  // UTC+3 all year
    DemoTime at = utcTime(2025, 3, 14, 9, 30, 0, 250);
    EXPECT_EQ(formatTimestamp(at, TimestampStyle::utcMillis), "2025-03-14T09:30:00.250Z");
    EXPECT_EQ(formatTimestamp(at, TimestampStyle::utcSeconds), "2025-03-14T09:30:00Z");
    EXPECT_EQ(formatTimestamp(at, TimestampStyle::localMillis), "2025-03-14T12:30:00.250+03:00");
    EXPECT_EQ(formatTimestamp(at, TimestampStyle::localSeconds), "2025-03-14T12:30:00+03:00");
}

TEST(DemoTime, WritesNegativeAndHalfHourOffsets) {
    ScopedZone stJohns("America/St_Johns");  // -02:30 in summer time
    // The 7 milliseconds show that the fraction is padded to three digits.
    DemoTime at = utcTime(2025, 7, 1, 9, 30, 0, 7);
    EXPECT_EQ(formatTimestamp(at, TimestampStyle::localMillis), "2025-07-01T07:00:00.007-02:30");
    EXPECT_EQ(readTimestamp(formatTimestamp(at, TimestampStyle::localMillis)), at);
}

TEST(DemoTime, EveryStyleReadsBackAsTheSameInstant) {
    ScopedZone berlin("Europe/Berlin");
    // The second instant is the very moment Berlin switches to summer time; the third is a leap
    // day.
    for (DemoTime at :
         {utcTime(2025, 1, 31, 23, 59, 59, 999), utcTime(2025, 3, 30, 1, 0), utcTime(2000, 2, 29, 0, 0)}) {
        EXPECT_EQ(readTimestamp(formatTimestamp(at, TimestampStyle::utcMillis)), at);
        EXPECT_EQ(readTimestamp(formatTimestamp(at, TimestampStyle::localMillis)), at);
        // Styles without milliseconds lose the fraction, so they read back as the whole second
        // below.
        auto whole = std::chrono::floor<std::chrono::seconds>(at);
        EXPECT_EQ(readTimestamp(formatTimestamp(at, TimestampStyle::utcSeconds)), whole);
        EXPECT_EQ(readTimestamp(formatTimestamp(at, TimestampStyle::localSeconds)), whole);
    }
}

TEST(DemoTime, LocalDaysFollowDaylightSavingChanges) {
    ScopedZone berlin("Europe/Berlin");
    DemoTime sundayNoon = utcTime(2025, 3, 30, 10, 0);  // 12:00 CEST on a 23-hour day
    EXPECT_EQ(startOfLocalDay(sundayNoon), utcTime(2025, 3, 29, 23, 0));
    EXPECT_EQ(startOfNextLocalDay(sundayNoon), utcTime(2025, 3, 30, 22, 0));
    // Saturday is still at UTC+1, so 18:00 is 17:00 UTC; the offset must come from the target day.
    EXPECT_EQ(localTimeOfDay(sundayNoon, -1, 18, 0), utcTime(2025, 3, 29, 17, 0));
    EXPECT_EQ(localTimeOfDay(sundayNoon, 2, 9, 30), utcTime(2025, 4, 1, 7, 30));
    EXPECT_EQ(localWeekday(sundayNoon), 1);
    EXPECT_EQ(localWeekday(sundayNoon + hours(12)), 2);  // past local midnight: Monday
}

}  // namespace
