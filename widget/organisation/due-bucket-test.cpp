/*
 * Checks how due dates are sorted into overdue, today, week, later and none, and how groupTasks
 * builds its groups from that. The tests make instants from local times in a named zone and
 * compare them through dayDiff and bucketFor, with stress on midnight, the end of the week on
 * Sunday and days of 23 or 25 hours. The grouping tests reduce their result to buckets and ids
 * with shape. The table of weekdays serves both the boundary test and the sample-task test.
 */
#include "widget/organisation/due-bucket.h"

#include <gtest/gtest.h>

#include <limits>

#include "widget/organisation/testing/test-clock.h"

namespace {

using enum DueBucket;

// Keeps the order of the tasks, so a comparison also catches tasks that changed places.
std::vector<std::string> ids(const std::vector<WidgetTask>& tasks) {
    std::vector<std::string> out;
    for (const auto& task : tasks) out.push_back(task.id);
    return out;
}

// Reduces groups to bucket and ids, which makes expected values short to write and failures
// readable.
std::vector<std::pair<DueBucket, std::vector<std::string>>> shape(const std::vector<TaskGroup>& groups) {
    std::vector<std::pair<DueBucket, std::vector<std::string>>> out;
    for (const auto& group : groups) out.emplace_back(group.bucket, ids(group.tasks));
    return out;
}

// The week of Monday 10 March 2025: no daylight-saving change anywhere near it in these zones.
struct WeekdayRow {
    const char* name;
    int day;             // of March 2025, the day of `now` (12:00 local)
    // On Sunday no day of the week is left, so tomorrow is already later.
    DueBucket tomorrow;  // a task due at 00:01 tomorrow
    // On Sunday this is the same day, hence today and not week.
    DueBucket sunday;    // a task due at 23:59 on Sunday 16 March
};

const WeekdayRow weekdayRows[] = {
    {"Monday", 10, week, week},   {"Tuesday", 11, week, week}, {"Wednesday", 12, week, week},
    {"Thursday", 13, week, week}, {"Friday", 14, week, week},  {"Saturday", 15, week, week},
    {"Sunday", 16, later, today},
};

// The parameter is a time zone name; each zone runs through all seven weekdays.
class BucketOnEveryWeekday : public ::testing::TestWithParam<const char*> {};

TEST_P(BucketOnEveryWeekday, BoundariesFollowCalendarDaysAndEndOnSunday) {
    auto calendar = zoneCalendar(GetParam());
    for (const auto& row : weekdayRows) {
        SCOPED_TRACE(row.name);
        // Days run from 9 (the day before Monday) to 17 (the day after Sunday), so they stay
        // within March.
        auto at = [&](int day, int hour, int minute, int second = 0) {
            return localTime(calendar, 2025, 3, day, hour, minute, second);
        };
        Instant now = at(row.day, 12, 0);
        EXPECT_EQ(bucketFor(at(row.day - 1, 23, 59), now, calendar), overdue) << "23:59 yesterday";
        // Thirty days in seconds can land an hour off where the clocks changed in between;
        // starting from 09:00 that cannot reach another day.
        EXPECT_EQ(bucketFor(at(row.day, 9, 0) - 30 * 86400.0, now, calendar), overdue);
        EXPECT_EQ(bucketFor(at(row.day, 0, 0), now, calendar), today) << "start of today";
        // Today covers the whole calendar day: a task whose hour has passed is not overdue until
        // midnight.
        EXPECT_EQ(bucketFor(at(row.day, 11, 0), now, calendar), today) << "an hour already past";
        EXPECT_EQ(bucketFor(at(row.day, 23, 59, 59), now, calendar), today);
        EXPECT_EQ(bucketFor(at(row.day + 1, 0, 1), now, calendar), row.tomorrow) << "00:01 tomorrow";
        EXPECT_EQ(bucketFor(at(16, 23, 59), now, calendar), row.sunday) << "the coming Sunday";
        EXPECT_EQ(bucketFor(at(17, 0, 0), now, calendar), later) << "the Monday after";
        // Sixty days ahead lies beyond the coming Sunday from every weekday.
        EXPECT_EQ(bucketFor(now + 60 * 86400.0, now, calendar), later);
        EXPECT_EQ(bucketFor(std::nullopt, now, calendar), none);
    }
}

// Tokyo and UTC keep one offset all year, while Berlin and New York change theirs.
INSTANTIATE_TEST_SUITE_P(Zones, BucketOnEveryWeekday,
                         ::testing::Values("Europe/Berlin", "Asia/Tokyo", "America/New_York", "UTC"));

TEST(DueBucket, MinutesEitherSideOfMidnight) {
    auto tokyo = zoneCalendar("Asia/Tokyo");
    // Thursday 00:05: the task due four minutes before midnight is already overdue.
    Instant now = localTime(tokyo, 2025, 3, 13, 0, 5);
    EXPECT_EQ(bucketFor(localTime(tokyo, 2025, 3, 12, 23, 59), now, tokyo), overdue);
    // Saturday 23:59:59: tomorrow is Sunday, still this week; Monday is later.
    now = localTime(tokyo, 2025, 3, 15, 23, 59, 59);
    // Two minutes and one second ahead, yet not today: the date decides, not the time between.
    EXPECT_EQ(bucketFor(localTime(tokyo, 2025, 3, 16, 0, 1), now, tokyo), week);
    EXPECT_EQ(bucketFor(localTime(tokyo, 2025, 3, 17, 0, 0), now, tokyo), later);
}

TEST(DueBucket, DayAfterA23HourDayIsOneDayAway) {
    auto berlin = zoneCalendar("Europe/Berlin");  // Sunday 30 March 2025 has 23 hours
    Instant mondayHalfPastMidnight = localTime(berlin, 2025, 3, 31, 0, 30);
    Instant sundayMorning = localTime(berlin, 2025, 3, 30, 10, 0);
    // Only 14.5 hours lie between the two, so dividing seconds by 86400 and cutting off would give
    // 0.
    EXPECT_EQ(dayDiff(mondayHalfPastMidnight, sundayMorning, berlin), 1);
    EXPECT_EQ(bucketFor(mondayHalfPastMidnight, sundayMorning, berlin), later);  // Sunday: no week

    // Exactly 24 hours from 23:30 Saturday, yet two calendar days later.
    Instant saturdayLate = localTime(berlin, 2025, 3, 29, 23, 30);
    // Guards the premise: the skipped hour makes Saturday 23:30 to Monday 00:30 exactly one day of
    // seconds, so the 2 below can come only from counting dates.
    ASSERT_EQ(mondayHalfPastMidnight - saturdayLate, 86400.0);
    EXPECT_EQ(dayDiff(mondayHalfPastMidnight, saturdayLate, berlin), 2);
    EXPECT_EQ(bucketFor(localTime(berlin, 2025, 3, 30, 23, 30), saturdayLate, berlin), week);

    Instant friday = localTime(berlin, 2025, 3, 28, 12, 0);
    // 59.5 hours, about 2.5 days of seconds, but three dates apart.
    EXPECT_EQ(dayDiff(mondayHalfPastMidnight, friday, berlin), 3);
    EXPECT_EQ(bucketFor(localTime(berlin, 2025, 3, 30, 23, 59), friday, berlin), week);
    EXPECT_EQ(bucketFor(mondayHalfPastMidnight, friday, berlin), later);
}

TEST(DueBucket, A25HourDayIsStillOneDay) {
    auto berlin = zoneCalendar("Europe/Berlin");  // Sunday 26 October 2025 has 25 hours
    Instant early = localTime(berlin, 2025, 10, 26, 0, 30);
    Instant late = localTime(berlin, 2025, 10, 26, 23, 30);
    // The repeated hour makes 00:30 to 23:30 a full 24 hours within one date, the reverse of the
    // spring case.
    EXPECT_EQ(late - early, 24 * 3600.0);
    EXPECT_EQ(dayDiff(late, early, berlin), 0);
    EXPECT_EQ(bucketFor(late, early, berlin), today);
    // Half an hour later the date changes, and that counts as one day.
    EXPECT_EQ(dayDiff(localTime(berlin, 2025, 10, 27, 0, 0), late, berlin), 1);
}

TEST(DueBucket, NewYorkSpringForward) {
    auto newYork = zoneCalendar("America/New_York");  // Sunday 9 March 2025 has 23 hours
    Instant saturday = localTime(newYork, 2025, 3, 8, 23, 30);
    EXPECT_EQ(bucketFor(localTime(newYork, 2025, 3, 9, 23, 59), saturday, newYork), week);
    // This is the same instant as saturday + 86400 below: 24 hours after Saturday 23:30 the clock
    // shows Monday 00:30, so Sunday has been passed over.
    EXPECT_EQ(bucketFor(localTime(newYork, 2025, 3, 10, 0, 30), saturday, newYork), later);
    EXPECT_EQ(dayDiff(saturday + 86400, saturday, newYork), 2);
}

// Days counted from 1970 are negative before it, and the remainder of a negative number is not
// positive in C++, so weekday arithmetic needs its own check here. The second half has a week that
// runs across the start of 1970.
TEST(DueBucket, WeekEndsOnSundayBefore1970Too) {
    auto utc = Calendar::utc();
    Instant saturday = localTime(utc, 1969, 12, 27, 12, 0);
    EXPECT_EQ(bucketFor(localTime(utc, 1969, 12, 28, 0, 1), saturday, utc), week);
    EXPECT_EQ(bucketFor(localTime(utc, 1969, 12, 29, 0, 0), saturday, utc), later);
    Instant wednesday = localTime(utc, 1969, 12, 31, 23, 59);
    EXPECT_EQ(bucketFor(localTime(utc, 1970, 1, 4, 23, 59), wednesday, utc), week);
    EXPECT_EQ(bucketFor(localTime(utc, 1970, 1, 5, 0, 0), wednesday, utc), later);
}

TEST(DueBucket, SameInstantIsADifferentDayInAnotherZone) {
    Instant at = localTime(Calendar::utc(), 2025, 3, 12, 20, 0);  // Thursday 05:00 in Tokyo
    Instant now = localTime(Calendar::utc(), 2025, 3, 12, 12, 0);
    EXPECT_EQ(bucketFor(at, now, Calendar::utc()), today);
    // In Tokyo now is Wednesday 21:00 and the task falls on Thursday, one date later.
    EXPECT_EQ(bucketFor(at, now, zoneCalendar("Asia/Tokyo")), week);
}

TEST(DueBucket, InstantsTheCalendarCannotPlaceCountAsZeroDays) {
    auto berlin = zoneCalendar("Europe/Berlin");
    Instant now = localTime(berlin, 2025, 3, 12, 12, 0);
    // The last two values are finite but lie far outside calendarRangeSeconds, so a test for NaN
    // and infinity alone would not stop them.
    for (double seconds : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e18}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(dayDiff(Instant{seconds}, now, berlin), 0);
        EXPECT_EQ(dayDiff(now, Instant{seconds}, berlin), 0);
        // Zero days means today, so a task with such a date stays in view and does not turn
        // overdue or later.
        EXPECT_EQ(bucketFor(Instant{seconds}, now, berlin), today);
        // The same holds when it is the current moment that cannot be placed.
        EXPECT_EQ(bucketFor(now + 86400, Instant{seconds}, berlin), today);
    }
    // A distant but valid date is still counted exactly: year 9000 is about 2.2e11 seconds after
    // 2001, inside the limit of 2.5e11. From 1 January 2025 it is 6975 years of 365 days plus 1691
    // leap days, or 2547566 days, less the 70 days to 12 March.
    EXPECT_EQ(dayDiff(localTime(berlin, 9000, 1, 1), now, berlin), 2547496);
}

TEST(DueBucket, NamesAndOrder) {
    std::vector<std::string_view> names;
    for (auto bucket : allDueBuckets) names.push_back(dueBucketName(bucket));
    EXPECT_EQ(names, (std::vector<std::string_view>{"overdue", "today", "week", "later", "none"}));
    // The enum's own order carries meaning, since buckets are compared with "<".
    EXPECT_LT(overdue, today);
    EXPECT_LT(later, none);
}

TEST(GroupTasks, EmptyListGivesNoGroups) { EXPECT_TRUE(groupTasks({}, Instant{}, Calendar::utc()).empty()); }

TEST(GroupTasks, UndatedTasksFormOneGroupInInputOrder) {
    // The ids are out of alphabetical order, so sorting by id would fail here.
    std::vector<WidgetTask> tasks{taskDue("c", std::nullopt), taskDue("a", std::nullopt), taskDue("b", std::nullopt)};
    auto groups = groupTasks(tasks, Instant{}, Calendar::utc());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].bucket, none);
    EXPECT_EQ(groups[0].tasks, tasks);
}

TEST(GroupTasks, StablePartitionInBucketOrder) {
    auto berlin = zoneCalendar("Europe/Berlin");
    Instant now = localTime(berlin, 2025, 3, 12, 12, 0);
    std::vector<WidgetTask> tasks{
        taskDue("T1", std::nullopt),
        taskDue("T2", now - 3 * 86400),
        taskDue("T3", now),
        taskDue("T4", localTime(berlin, 2025, 3, 11, 23, 59)),
    };
    auto groups = groupTasks(tasks, now, berlin);
    using Shape = std::vector<std::pair<DueBucket, std::vector<std::string>>>;
    // T1 comes first in the input and last in the result because none is the last bucket. T2 and
    // T4 keep their input order, a task due exactly now is today, and the empty week and later
    // buckets give no group.
    EXPECT_EQ(shape(groups), (Shape{{overdue, {"T2", "T4"}}, {today, {"T3"}}, {none, {"T1"}}}));
    EXPECT_EQ(groups[0].tasks[1], tasks[3]);  // whole records, not just ids
}

TEST(GroupTasks, SampleTasksAtTheMomentTheyWereBuilt) {
    using Shape = std::vector<std::pair<DueBucket, std::vector<std::string>>>;
    const Shape weekday{{overdue, {"1"}}, {today, {"2", "3"}}, {week, {"4"}}, {later, {"5"}}, {none, {"6"}}};
    // Only task 4 moves at the weekend. The shapes fit a due date two days ahead: from Friday 14
    // that is Sunday 16, still week, and from Saturday 15 it is Monday 17, later.
    const Shape weekend{{overdue, {"1"}}, {today, {"2", "3"}}, {later, {"4", "5"}}, {none, {"6"}}};
    for (const char* zone : {"Europe/Berlin", "Asia/Tokyo"}) {
        auto calendar = zoneCalendar(zone);
        for (const auto& row : weekdayRows) {
            SCOPED_TRACE(std::string(zone) + " " + row.name);
            Instant t = localTime(calendar, 2025, 3, row.day, 12, 0);
            // Days 15 and 16 are the Saturday and Sunday of the table.
            bool isWeekend = row.day >= 15;
            EXPECT_EQ(shape(groupTasks(sampleTasksAt(t), t, calendar)), isWeekend ? weekend : weekday);
        }
    }
}

}  // namespace
