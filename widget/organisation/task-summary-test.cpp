/*
 * Checks the counts at fixed wall-clock times in named zones, since the day a due time falls on
 * depends on the zone. The tasks come from the clock helpers, and the expected triples read total,
 * overdue, today.
 */
#include "widget/organisation/task-summary.h"

#include <gtest/gtest.h>

#include "widget/organisation/testing/test-clock.h"

namespace {

TEST(TaskSummary, EmptyListIsAllZero) {
    EXPECT_EQ(taskSummary({}, Instant{}, Calendar::utc()), (TaskSummary{0, 0, 0}));
}

TEST(TaskSummary, CountsOverdueAndTodayFromTheBucketRule) {
    auto berlin = zoneCalendar("Europe/Berlin");
    Instant now = localTime(berlin, 2025, 3, 12, 15, 0);
    // Lateness goes by local day and not by hour: at 15:00 the task due at 9:00 still counts as
    // today.
    std::vector<WidgetTask> tasks{
        taskDue("a", localTime(berlin, 2025, 3, 12, 9, 0)),    // earlier today
        taskDue("b", localTime(berlin, 2025, 3, 12, 0, 0)),    // earlier today
        taskDue("c", localTime(berlin, 2025, 3, 11, 23, 59)),  // yesterday
    };
    EXPECT_EQ(taskSummary(tasks, now, berlin), (TaskSummary{.total = 3, .overdue = 1, .today = 2}));

    tasks.push_back(taskDue("d", localTime(berlin, 2025, 3, 13, 0, 1)));   // tomorrow
    tasks.push_back(taskDue("e", localTime(berlin, 2025, 4, 30, 12, 0)));  // later
    tasks.push_back(taskDue("f", std::nullopt));
    EXPECT_EQ(taskSummary(tasks, now, berlin), (TaskSummary{.total = 6, .overdue = 1, .today = 2}));
}

TEST(TaskSummary, SampleTasksOnEveryWeekday) {
    for (const char* zone : {"Europe/Berlin", "Asia/Tokyo", "America/New_York"}) {
        auto calendar = zoneCalendar(zone);
        for (int day = 10; day <= 16; ++day) {
            SCOPED_TRACE(std::string(zone) + " March " + std::to_string(day));
            // Noon keeps two days back on an earlier date even across a clock change: in New York,
            // March 10 at 12:00 less 172800 seconds is March 8 at 11:00.
            Instant t = localTime(calendar, 2025, 3, day, 12, 0);
            EXPECT_EQ(taskSummary(sampleTasksAt(t), t, calendar), (TaskSummary{6, 1, 2}));
        }
    }
}

TEST(TaskSummary, SampleTasksAfterMidnightShiftBuckets) {
    // A process that keeps its sample tasks past midnight: task 2 and 3 become overdue.
    auto tokyo = zoneCalendar("Asia/Tokyo");
    Instant built = localTime(tokyo, 2025, 3, 12, 23, 0);
    // Task 1 was late already; task 4, due on March 14 at 23:00, is still ahead.
    Instant nextMorning = localTime(tokyo, 2025, 3, 13, 8, 0);
    EXPECT_EQ(taskSummary(sampleTasksAt(built), nextMorning, tokyo), (TaskSummary{6, 3, 0}));
}

}  // namespace
