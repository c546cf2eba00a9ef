#include "widget/organisation/due-bucket.h"

#include "widget/organisation/calendar-range.h"

namespace {

// Days from today to the coming Sunday: Monday 6 ... Saturday 1, Sunday 0.
int daysLeftInWeek(Instant now, const Calendar& calendar) {
    if (!withinCalendarRange(now)) return 0;
    return (8 - weekday(now, calendar)) % 7;
}

DueBucket bucketForDayDiff(int days, int daysLeft) {
    if (days < 0) return DueBucket::overdue;
    if (days == 0) return DueBucket::today;
    return days <= daysLeft ? DueBucket::week : DueBucket::later;
}

}  // namespace

std::string_view dueBucketName(DueBucket bucket) {
    switch (bucket) {
        case DueBucket::overdue: return "overdue";
        case DueBucket::today: return "today";
        case DueBucket::week: return "week";
        case DueBucket::later: return "later";
        case DueBucket::none: return "none";
    }
    return "none";
}

int dayDiff(Instant date, Instant now, const Calendar& calendar) {
    if (!withinCalendarRange(date) || !withinCalendarRange(now)) return 0;
    return daysBetween(now, date, calendar);
}

DueBucket bucketFor(std::optional<Instant> due, Instant now, const Calendar& calendar) {
    if (!due) return DueBucket::none;
    int days = dayDiff(*due, now, calendar);
    if (days <= 0) return bucketForDayDiff(days, 0);
    return bucketForDayDiff(days, daysLeftInWeek(now, calendar));
}

std::vector<TaskGroup> groupTasks(std::span<const WidgetTask> tasks, Instant now, const Calendar& calendar) {
    std::array<std::vector<WidgetTask>, allDueBuckets.size()> lists;
    for (const auto& task : tasks) lists[std::size_t(bucketFor(task.dueAt, now, calendar))].push_back(task);

    std::vector<TaskGroup> groups;
    for (auto bucket : allDueBuckets) {
        auto& list = lists[std::size_t(bucket)];
        if (!list.empty()) groups.push_back(TaskGroup{bucket, std::move(list)});
    }
    return groups;
}
