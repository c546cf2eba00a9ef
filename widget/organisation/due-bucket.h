#pragma once
// The five due-date buckets, the rule that puts a task into one, and the grouping of a task list
// into ordered, non-empty groups.

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "widget/time/calendar.h"
#include "widget/time/instant.h"
#include "widget/records/widget-task.h"

// Declaration order is display order.
enum class DueBucket {
    overdue,  // due on a day before today
    today,    // due today, earlier or later than now
    week,     // due after today, up to and including the coming Sunday
    later,    // due after the coming Sunday
    none,     // no due date
};

inline constexpr std::array<DueBucket, 5> allDueBuckets{DueBucket::overdue, DueBucket::today, DueBucket::week,
                                                        DueBucket::later, DueBucket::none};

// "overdue", "today", "week", "later", "none": the value's own name, for keys such as "h-today".
[[nodiscard]] std::string_view dueBucketName(DueBucket bucket);

struct TaskGroup {
    DueBucket bucket = DueBucket::none;  // the group's identity
    std::vector<WidgetTask> tasks;       // input order; never empty in groupTasks' result

    friend bool operator==(const TaskGroup&, const TaskGroup&) = default;
};

// Whole calendar days from the day of `now` to the day of `date`; 0 when the calendar cannot
// place either instant.
[[nodiscard]] int dayDiff(Instant date, Instant now, const Calendar& calendar);

[[nodiscard]] DueBucket bucketFor(std::optional<Instant> due, Instant now, const Calendar& calendar);

// The bucket rule with `now` already placed in the calendar, for sorting many tasks at once.
struct DueBucketRule {
    Calendar calendar;
    std::optional<long long> today;  // local day number of now; absent when it cannot be placed
    int daysLeftInWeek = 0;          // to the coming Sunday: Monday 6 ... Saturday 1, Sunday 0
};

[[nodiscard]] DueBucketRule dueBucketRule(Instant now, const Calendar& calendar);
[[nodiscard]] DueBucket bucketFor(std::optional<Instant> due, const DueBucketRule& rule);

// A stable partition of `tasks` into buckets, in bucket order, empty buckets left out.
[[nodiscard]] std::vector<TaskGroup> groupTasks(std::span<const WidgetTask> tasks, Instant now,
                                                const Calendar& calendar);
